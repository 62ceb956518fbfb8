#include "challenge/ChallengeRun.h"

#include "HostError.h"
#include "challenge/ControlTracks.h"
#include "challenge/StimulusSignal.h"
#include "challenge/TailWatch.h"
#include "hosting/BlockHost.h"
#include "hosting/CaughtText.h"
#include "hosting/EventSchedule.h"
#include "hosting/HostServices.h"
#include "hosting/HostedPlugin.h"
#include "hosting/InputStreamingWatch.h"
#include "hosting/LoadedModule.h"
#include "output/SamplePatterns.h"
#include "signals/SignalInput.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace qxhost::challenge {

namespace {

// Converged: within this fraction of the reference twin's peak level before the stimulus
// (-80 dB), and never closer than this fraction of full scale below a quiet twin.
constexpr double kConvergenceRatio = 1e-4;
constexpr double kQuietestLevel = 1e-2;

// The input of one instance, with what it gave in the last block kept, so that a plugin that
// writes into its input buffer is seen.
class RecordingInput final : public InputSource {
public:
    explicit RecordingInput(std::unique_ptr<Signal> signal) : inner_(std::move(signal)) {}

    void next(std::span<const std::span<float>> inputs, std::int32_t frames) override {
        inner_.next(inputs, frames);
        given_.resize(inputs.size());
        for (std::size_t k = 0; k < inputs.size(); ++k) {
            given_[k].assign(inputs[k].begin(), inputs[k].begin() + frames);
        }
    }

    const std::vector<std::vector<float>>& given() const { return given_; }

private:
    SignalInput inner_;
    std::vector<std::vector<float>> given_;
};

// One instance of the plugin as a host runs it: a start event at the first sample, the pin
// values asked for at theirs, what its input's signal says of its streaming, and the record
// of its outputs over the whole run, as a listener hears them: its audio outputs, or for a
// plugin without one its number control outputs.
class Instance {
public:
    // streaming, when given, is the signal's own: its streaming changes are told to every
    // audio input.
    Instance(QxFactory* factory, const PluginDescription& plugin, const ChallengeSettings& settings,
             std::int64_t runLength, std::unique_ptr<Signal> signal,
             const StimulusSignal* streaming = nullptr)
        : host_(std::make_unique<HostServices>()),
          plugin_(factory, *host_, plugin.id, Attachment::ByFactory),
          blocks_(plugin_, *host_, plugin, settings.block), input_(std::move(signal)),
          streaming_(streaming), controls_(plugin) {
        blocks_.setInputSource(&input_);
        // A plugin that asks for a countdown gets a block's worth.
        host_->setCountdown(settings.block);
        schedule_.addStart(0);
        for (const PinValue& value : settings.values) {
            schedule_.addPinValue(value.position, value.pinId, value.bytes);
        }
        recorded_.assign(hasAudioOutput() ? blocks_.outputs().size() : controls_.size(),
                         std::vector<float>());
        for (std::vector<float>& output : recorded_) {
            output.reserve(static_cast<std::size_t>(runLength));
        }
    }
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;
    Instance(Instance&&) = delete;
    Instance& operator=(Instance&&) = delete;
    ~Instance() = default;

    // Runs the block of length samples that begins at sample position of the run; false when
    // the plugin was asleep and not called.
    bool runBlock(std::int64_t position, std::int32_t length) {
        EventList events = schedule_.block(position, length);
        if (streaming_ != nullptr) {
            blocks_.fillInputsAhead(length);
            std::vector<StreamingNotice> notices;
            for (const StreamingChange& change : streaming_->streamingChanges()) {
                for (const AudioBuffer& input : blocks_.inputs()) {
                    notices.push_back({change.offset, input.pin->id, change.streaming});
                }
                inputStreams_ = change.streaming;
            }
            if (!notices.empty()) {
                events = withStreamingNotices(events, notices);
            }
        }
        const bool called = blocks_.runBlock(length, events.head());
        // Taking the calls also keeps the host's record from filling.
        const std::vector<HostCall> calls = host_->takeCalls();
        if (!hasAudioOutput()) {
            controls_.addBlock(calls, length, recorded_);
        }
        for (std::size_t i = 0; hasAudioOutput() && i < recorded_.size(); ++i) {
            const std::size_t end = recorded_[i].size();
            recorded_[i].resize(end + static_cast<std::size_t>(length));
            blocks_.heard(blocks_.outputs()[i], length,
                          std::span<float>(recorded_[i]).subspan(end));
        }
        if (called && inputWrite_.empty()) {
            noteInputWrite(position, length);
        }
        return called;
    }

    double processSeconds() const { return blocks_.processSeconds(); }
    bool hasAudioOutput() const { return !blocks_.outputs().empty(); }
    // Whether anything of its output can be heard: an audio output, or a value sent so far on
    // a number control output.
    bool observable() const { return hasAudioOutput() || controls_.valuesHeard() > 0; }
    // What is recorded: the audio outputs, else the number control outputs.
    const Outputs& outputs() const { return recorded_; }
    // Whether the input streams after the last block, as the plugin was told.
    bool inputStreams() const { return inputStreams_; }
    const std::string& inputWrite() const { return inputWrite_; }

private:
    void noteInputWrite(std::int64_t position, std::int32_t length) {
        const auto& given = input_.given();
        for (std::size_t k = 0; k < given.size() && k < blocks_.inputs().size(); ++k) {
            const AudioBuffer& buffer = blocks_.inputs()[k];
            for (std::int32_t i = 0; i < length; ++i) {
                const auto at = static_cast<std::size_t>(i);
                if (patternOf(buffer.samples[at]) != patternOf(given[k][at])) {
                    inputWrite_ = buffer.pin->name + ": sample " + std::to_string(position + i) +
                                  " of the run changed from " +
                                  describePattern(patternOf(given[k][at])) + " to " +
                                  describePattern(patternOf(buffer.samples[at]));
                    return;
                }
            }
        }
    }

    std::unique_ptr<HostServices> host_;
    HostedPlugin plugin_;
    BlockHost blocks_; // destroyed before the plugin is released
    RecordingInput input_;
    const StimulusSignal* streaming_;
    bool inputStreams_ = true;
    ControlTracks controls_;
    EventSchedule schedule_;
    Outputs recorded_;
    std::string inputWrite_;
};

// Calls step(phase, position, length) for each block of the phases, blocks ending at the
// phases' ends, until step answers false.
template <typename Step> void eachBlock(const PhaseLengths& phases, std::int32_t block, Step step) {
    for (const Phase phase : {Phase::Before, Phase::During, Phase::After}) {
        const std::int64_t start = phases.start(phase);
        const std::int64_t length = phases.of(phase);
        for (std::int64_t offset = 0; offset < length; offset += block) {
            const auto count =
                static_cast<std::int32_t>(std::min<std::int64_t>(block, length - offset));
            if (!step(phase, start + offset, count)) {
                return;
            }
        }
    }
}

double largestIn(const Outputs& outputs, std::int64_t end) {
    double largest = 0.0;
    for (const auto& output : outputs) {
        for (std::int64_t i = 0; i < end && i < static_cast<std::int64_t>(output.size()); ++i) {
            const float sample = output[static_cast<std::size_t>(i)];
            if (isFinitePattern(patternOf(sample))) {
                largest = std::max(largest, std::fabs(static_cast<double>(sample)));
            }
        }
    }
    return largest;
}

std::optional<std::int64_t> firstNonFinite(const Outputs& outputs, std::int64_t end) {
    std::optional<std::int64_t> first;
    for (const auto& output : outputs) {
        for (std::int64_t i = 0; i < end && i < static_cast<std::int64_t>(output.size()); ++i) {
            if (!isFinitePattern(patternOf(output[static_cast<std::size_t>(i)]))) {
                first = std::min(first.value_or(i), i);
                break;
            }
        }
    }
    return first;
}

double median(std::vector<double> values) {
    const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    return *middle;
}

struct BlockCosts {
    std::array<std::vector<double>, kPhaseCount> perSample;
    std::array<bool, kPhaseCount> calledIn{};

    // An asleep block costs nothing: before the stimulus it says nothing of the usual cost,
    // later it is what the plugin spent there, so that the few blocks a plugin spends falling
    // asleep on a stopped input, or waking, are not taken for its cost.
    // A phase in which it was never called says nothing of its cost either.
    void add(Phase phase, bool called, double seconds, std::int32_t length) {
        const auto at = static_cast<std::size_t>(phase);
        if (called ? seconds > 0.0 : phase != Phase::Before) {
            perSample[at].push_back(called ? seconds / length : 0.0);
        }
        calledIn[at] = calledIn[at] || called;
    }

    void conclude(Measures& measures) const {
        const auto& before = perSample[0];
        if (before.empty() || median(before) <= 0.0) {
            return;
        }
        const double usual = median(before);
        for (const Phase phase : {Phase::During, Phase::After}) {
            const auto& costs = perSample[static_cast<std::size_t>(phase)];
            if (costs.empty() || !calledIn[static_cast<std::size_t>(phase)]) {
                continue;
            }
            const double ratio = median(costs) / usual;
            if (!measures.costRatio || ratio > *measures.costRatio) {
                measures.costRatio = ratio;
                measures.costlyInTail = phase == Phase::After;
            }
        }
    }
};

void count(const PhaseLengths& phases, const Outputs& outputs, Measures& measures) {
    for (const auto& output : outputs) {
        for (std::int64_t i = 0; i < phases.total(); ++i) {
            const std::uint32_t pattern = patternOf(output[static_cast<std::size_t>(i)]);
            const std::size_t phase = i < phases.start(Phase::During)  ? 0
                                      : i < phases.start(Phase::After) ? 1
                                                                       : 2;
            measures.nonFinite[phase] += isFinitePattern(pattern) ? 0 : 1;
            measures.subnormal[phase] += isSubnormalPattern(pattern) ? 1 : 0;
        }
    }
}

// The twin beside the plugin is a second instance, alive while the first is: what goes wrong
// with it says so, so that a plugin that cannot have two instances at once is not taken for
// one the stimulus broke.
template <typename Work> auto asTheTwin(const char* what, Work work) {
    try {
        return work();
    } catch (...) {
        throw HostError(std::string("the second instance (the twin beside the plugin, fed the "
                                    "clean signal) ") +
                        what + ": " + caughtText(std::current_exception()));
    }
}

struct Reference {
    Outputs outputs;
    double threshold = 0.0;
};

// The twin alone in the process, before any instance that hears a stimulus exists: nothing
// a stimulus does can reach it.
Reference runReference(QxFactory* factory, const PluginDescription& plugin,
                       const ChallengeSettings& settings, const PhaseLengths& limits) {
    Instance twin(factory, plugin, settings, limits.total(), cleanSignal(settings.seed));
    eachBlock(limits, settings.block, [&twin](Phase, std::int64_t position, std::int32_t length) {
        twin.runBlock(position, length);
        return true;
    });
    Reference reference;
    reference.outputs = twin.outputs();
    reference.threshold =
        kConvergenceRatio *
        std::max(kQuietestLevel, largestIn(reference.outputs, limits.start(Phase::During)));
    return reference;
}

// One stimulus; nothing when the plugin disagreed with the reference before the stimulus
// and stopAtDisagreement asked to leave it to a fresh process.
std::optional<Measures> runOne(QxFactory* factory, const PluginDescription& plugin,
                               const ChallengeSettings& settings, const PhaseLengths& limits,
                               const Reference& reference, const Stimulus& stimulus,
                               bool stopAtDisagreement) {
    auto signal = std::make_unique<StimulusSignal>(stimulus, limits, settings.seed,
                                                   settings.sourcePath, settings.block);
    const StimulusSignal* told = signal.get();
    Instance challenged(factory, plugin, settings, limits.total(), std::move(signal), told);
    const auto beside = asTheTwin("could not be created", [&] {
        return std::make_unique<Instance>(factory, plugin, settings, limits.total(),
                                          cleanSignal(settings.seed));
    });
    TailWatch watch(limits, tailStretches(settings.rate), reference.threshold);
    BlockCosts costs;
    std::int64_t duringBlocks = 0;
    // Blocks of the stimulus the plugin slept through while its input streamed: asleep for a
    // reason of its own, not because it was told its input stopped.
    std::int64_t ownSleepBlocks = 0;
    std::int64_t stoppedSleepBlocks = 0;
    bool asleepBeforeStimulus = false;
    bool asleepAtTailEnd = false; // in the tail's last block, while its twin was called
    std::int64_t tailSleepBlocks = 0;
    bool stopped = false;
    std::int64_t tailLength = 0;
    const auto asleepOfItsOwn = [&] {
        return asleepBeforeStimulus || (duringBlocks > 0 && ownSleepBlocks == duringBlocks);
    };
    eachBlock(limits, settings.block, [&](Phase phase, std::int64_t position, std::int32_t length) {
        if (phase != Phase::Before && stopAtDisagreement && !watch.comparable()) {
            stopped = true;
            return false;
        }
        // Nothing to wait for in a tail that no one can hear.
        if (phase == Phase::After && (!challenged.observable() || asleepOfItsOwn())) {
            return false;
        }
        const bool called = challenged.runBlock(position, length);
        costs.add(phase, called, challenged.processSeconds(), length);
        const bool twinCalled =
            asTheTwin("failed", [&] { return beside->runBlock(position, length); });
        if (phase == Phase::Before) {
            asleepBeforeStimulus = !called;
        } else if (phase == Phase::During) {
            ++duringBlocks;
            ownSleepBlocks += !called && challenged.inputStreams() ? 1 : 0;
            stoppedSleepBlocks += !called && !challenged.inputStreams() ? 1 : 0;
        } else {
            asleepAtTailEnd = !called && twinCalled;
            tailSleepBlocks += asleepAtTailEnd ? 1 : 0;
        }
        watch.observe(position, position + length, challenged.outputs(), reference.outputs,
                      beside->outputs());
        if (phase == Phase::After) {
            tailLength += length;
            return !watch.enough(tailLength);
        }
        return true;
    });
    if (stopped) {
        return std::nullopt;
    }
    Measures measures;
    watch.conclude(tailLength, measures);
    measures.rate = settings.rate;
    count(measures.phases, challenged.outputs(), measures);
    measures.largest = largestIn(challenged.outputs(), measures.phases.total());
    measures.twinLargest = largestIn(reference.outputs, measures.phases.total());
    measures.twinNonFiniteAt = firstNonFinite(reference.outputs, measures.phases.total());
    measures.asleepThroughStimulus = asleepOfItsOwn();
    measures.stoppedSleepBlocks = stoppedSleepBlocks;
    measures.staysAsleep = asleepAtTailEnd;
    measures.tailSleepBlocks = tailSleepBlocks;
    measures.hasAudioOutput = challenged.hasAudioOutput();
    measures.controlOutputs = !measures.hasAudioOutput && challenged.observable();
    measures.inputWrite =
        !challenged.inputWrite().empty() ? challenged.inputWrite() : beside->inputWrite();
    costs.conclude(measures);
    measures.columns = plotColumns(measures.phases, challenged.outputs(), reference.outputs);
    return measures;
}

} // namespace

std::vector<ChallengeOutcome> runChallenges(const ChallengeSettings& settings,
                                            const PluginDescription& plugin,
                                            std::span<const Stimulus* const> stimuli) {
    std::vector<ChallengeOutcome> outcomes;
    try {
        const PhaseLengths limits = phaseLengths(settings.rate, settings.tailSeconds);
        LoadedModule module(settings.targetPath);
        const Reference reference = runReference(module.factory(), plugin, settings, limits);
        for (const Stimulus* stimulus : stimuli) {
            std::optional<Measures> measures = runOne(module.factory(), plugin, settings, limits,
                                                      reference, *stimulus, !outcomes.empty());
            if (!measures) {
                break;
            }
            const auto later = [](const Measures& m) {
                return m.nonFinite[static_cast<std::size_t>(Phase::During)] +
                       m.nonFinite[static_cast<std::size_t>(Phase::After)];
            };
            if (stimulus->value == StimulusValue::Largest && later(*measures) > 0) {
                const std::optional<Measures> loud = runOne(
                    module.factory(), plugin, settings, limits, reference, loudStimulus(), false);
                measures->loudNonFinite = loud ? std::optional(later(*loud)) : std::nullopt;
            }
            outcomes.push_back({stimulus->name, false, encodeMeasures(*measures)});
        }
    } catch (...) {
        const std::string text = caughtText(std::current_exception());
        for (std::size_t i = outcomes.size(); i < stimuli.size(); ++i) {
            outcomes.push_back({stimuli[i]->name, true, text});
        }
    }
    return outcomes;
}

std::string encodeOutcomes(const std::vector<ChallengeOutcome>& outcomes) {
    std::string out;
    for (const ChallengeOutcome& outcome : outcomes) {
        out += (outcome.failed ? "failed " : "measured ") + outcome.stimulus + " " +
               std::to_string(outcome.text.size()) + "\n" + outcome.text;
    }
    return out;
}

std::vector<ChallengeOutcome> decodeOutcomes(const std::string& text) {
    std::vector<ChallengeOutcome> outcomes;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t end = text.find('\n', at);
        const std::string head = text.substr(at, end == std::string::npos ? end : end - at);
        const std::size_t first = head.find(' ');
        const std::size_t last = head.rfind(' ');
        if (end == std::string::npos || first == std::string::npos || first == last) {
            throw HostError("the challenge's process answered a malformed result");
        }
        ChallengeOutcome outcome;
        const std::string kind = head.substr(0, first);
        outcome.failed = kind == "failed";
        outcome.stimulus = head.substr(first + 1, last - first - 1);
        std::size_t length = 0;
        const std::string size = head.substr(last + 1);
        for (const char c : size) {
            if (c < '0' || c > '9' || length > text.size()) {
                throw HostError("the challenge's process answered a malformed result");
            }
            length = length * 10 + static_cast<std::size_t>(c - '0');
        }
        if ((kind != "failed" && kind != "measured") || size.empty() ||
            length > text.size() - end - 1) {
            throw HostError("the challenge's process answered a malformed result");
        }
        outcome.text = text.substr(end + 1, length);
        at = end + 1 + length;
        outcomes.push_back(std::move(outcome));
    }
    return outcomes;
}

} // namespace qxhost::challenge
