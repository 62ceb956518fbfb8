#include "validate/ProcessingRun.h"

#include "hosting/CallText.h"
#include "hosting/HostedPlugin.h"
#include "output/SamplePatterns.h"
#include "platform/FloatEnvironment.h"
#include "platform/Platform.h"
#include "signals/Signal.h"
#include "validate/InputLevels.h"
#include "validate/RandomBlocks.h"
#include "validate/WorkCut.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

namespace qxhost::validate {

namespace {

constexpr std::int32_t kNoiseSessionsPerPlugin = 4;
constexpr std::int32_t kBlocksPerSession = 48;
constexpr std::uint32_t kSilence = 0;
// Spreads the seed over sessions and plugins so that each gets its own sequence.
constexpr std::uint64_t kSessionStride = 0x9E3779B97F4A7C15ULL;
constexpr std::uint64_t kInputStride = 0xD1B54A32D192ED03ULL;

struct PinBuffer {
    const PinDescription* pin;
    std::unique_ptr<SampleBuffer> buffer;
    std::unique_ptr<Signal> signal; // inputs: what they are fed
    std::vector<float> given;       // inputs: the block's samples as the host gave them
    bool streamingBefore = true;    // outputs: as the plugin left it at the block's start
    // outputs: the value an output that does not stream holds, since it was last written
    std::optional<std::uint32_t> held;
};

// What one session feeds the plugin's inputs, and whether the host flushes to zero around its
// process calls.
struct SessionPlan {
    InputLevel level = InputLevel::Noise;
    bool hostFlushes = false;
    // Halfway through, the host tells every audio input it stopped streaming and feeds it
    // silence from then on, as a host does when the signal ends: a plugin with a tail then says
    // when its outputs stop streaming, and what they hold from there is judged.
    bool inputsStop = false;
};

// The block of a session with inputsStop at which the inputs stop.
constexpr std::int32_t kInputsStopAt = kBlocksPerSession / 2;

const char* accessName(platform::MemoryFault::Access access) {
    return access == platform::MemoryFault::Access::Read    ? "a read of"
           : access == platform::MemoryFault::Access::Write ? "a write to"
                                                            : "a touch of";
}

bool isInput(const PinBuffer& entry) {
    return entry.pin->direction == PinDirection::In;
}

bool isOutputPin(const PluginDescription& plugin, std::int32_t pinId, bool audio) {
    return pinId >= 0 && static_cast<std::size_t>(pinId) < plugin.pins.size() &&
           plugin.pins[static_cast<std::size_t>(pinId)].direction == PinDirection::Out &&
           plugin.pins[static_cast<std::size_t>(pinId)].isAudio() == audio;
}

std::string callProblem(const HostCall& call, const PluginDescription& plugin,
                        std::int32_t blockLength, bool consistent) {
    if (!call.duringPluginCall || !call.onPluginThread) {
        return "the host may be called only on the thread calling the plugin, during that call";
    }
    switch (call.operation) {
    case HostOperation::Reserved7:
        return "the reserved seventh operation was called";
    case HostOperation::FillSleepCountdown:
        return call.nullArgument ? "without a place for the count" : "";
    case HostOperation::Release:
    case HostOperation::AuxRelease:
        // The plugin holds its reference until it is destroyed, so during processing the
        // count may never fall below one.
        return call.value < 1 ? "released more often than taken: " + std::to_string(call.value) +
                                    " reference(s) left while the plugin still holds the interface"
                              : "";
    case HostOperation::SetPinStreaming:
        if (!isOutputPin(plugin, call.pinId, true)) {
            return "for a pin that is no audio output";
        }
        if (call.value != 0 && call.value != 1) {
            return "with a streaming flag other than 0 and 1";
        }
        break;
    case HostOperation::SetPinValue:
        if (!isOutputPin(plugin, call.pinId, false)) {
            return "for a pin that is no control output";
        }
        if (call.nullArgument) {
            return "without the value's bytes";
        }
        break;
    default:
        return "";
    }
    if (consistent && (call.position < 0 || call.position >= std::max(blockLength, 1))) {
        return "at position " + std::to_string(call.position) + ", outside the block of " +
               std::to_string(blockLength);
    }
    return "";
}

// Guards the plugin's heap blocks from its construction until the end of the constructor of
// the session, and again from the destructor of the session until its plugin is gone.
class GuardWindow {
public:
    explicit GuardWindow(const ProcessingOptions& options) : options_(options) { open(); }
    ~GuardWindow() { close(); }
    GuardWindow(const GuardWindow&) = delete;
    GuardWindow& operator=(const GuardWindow&) = delete;
    GuardWindow(GuardWindow&&) = delete;
    GuardWindow& operator=(GuardWindow&&) = delete;

    void open() const noexcept {
        if (options_.guardAllocations) {
            platform::startGuardingAllocations(options_.guardBeforeBlocks, options_.freshFill);
        }
    }
    void close() const noexcept {
        if (options_.guardAllocations) {
            platform::stopGuardingAllocations();
        }
    }

private:
    const ProcessingOptions& options_;
};

class Session {
public:
    Session(CheckedModule& checked, const CheckContext& context, const ProcessingOptions& options,
            const PluginDescription& plugin, std::uint64_t seed, std::int32_t session,
            const SessionPlan& plan, ProcessingObservations& observations)
        : context_(context), options_(options), plugin_(plugin), plan_(plan),
          random_(plugin, seed, session), observations_(observations),
          host_(std::make_unique<HostServices>()), guard_(options),
          hosted_(checked.factory(), *host_, plugin.id, Attachment::ByFactory) {
        for (const PinDescription& pin : plugin.pins) {
            if (pin.isAudio()) {
                PinBuffer entry{
                    &pin,
                    std::make_unique<SampleBuffer>(static_cast<std::size_t>(random_.maxBlock()),
                                                   options.placement),
                    nullptr,
                    {},
                    true,
                    std::nullopt};
                if (isInput(entry)) {
                    // Each input its own noise, so that mixed-up inputs differ.
                    entry.signal = levelSignal(plan.level, seed ^ (kInputStride * pin.id));
                }
                buffers_.push_back(std::move(entry));
                hosted_.setBuffer(pin.id, buffers_.back().buffer->data());
            }
        }
        host_->takeCalls();
        guard_.close();
    }

    ~Session() { guard_.open(); }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;
    Session(Session&&) = delete;
    Session& operator=(Session&&) = delete;

    // Runs the session's blocks, or those before stopAt.
    void run(WorkClock::time_point stopAt) {
        const std::int32_t blocks = options_.startOnly ? 1 : kBlocksPerSession;
        for (std::int32_t block = 0;
             block < blocks && observations_.fault.empty() && (block == 0 || !workCutDue(stopAt));
             ++block) {
            const std::int32_t length =
                block == 0 ? std::max(random_.nextLength(), 1) : random_.nextLength();
            const bool consistent = !options_.inconsistentEvents || random_.coin();
            EventList events = block == 0   ? random_.firstEvents()
                               : consistent ? random_.consistentEvents(length)
                                            : random_.inconsistentEvents(length);
            if (plan_.inputsStop && block == kInputsStopAt) {
                events = stopNotices();
            }
            runBlock(block, length, events, consistent);
        }
    }

private:
    // The notice, at the block's start, that each audio input stopped streaming.
    EventList stopNotices() const {
        EventList events;
        const std::int32_t stopped = 0;
        std::vector<std::uint8_t> bytes(sizeof stopped);
        std::memcpy(bytes.data(), &stopped, sizeof stopped);
        for (const PinBuffer& entry : buffers_) {
            if (isInput(entry)) {
                events.addRecord(0, QX_EVENT_INPUT_STREAMING, entry.pin->id, bytes, false);
            }
        }
        return events;
    }

    void runBlock(std::int32_t block, std::int32_t length, EventList& events, bool consistent) {
        host_->setCountdown(random_.nextCountdown());
        const bool inputsStopped = plan_.inputsStop && block >= kInputsStopAt;
        for (PinBuffer& entry : buffers_) {
            entry.buffer->fill(isInput(entry) ? kSilence : kUntouchedPattern);
            if (isInput(entry)) {
                entry.given.assign(static_cast<std::size_t>(length), 0.0F);
                if (!inputsStopped) {
                    entry.signal->generate(entry.given);
                }
                std::copy(entry.given.begin(), entry.given.end(), entry.buffer->data());
            } else {
                entry.streamingBefore = host_->isStreaming(entry.pin->id);
            }
        }
        const QxEventRecord* head = events.head();
        const std::vector<std::uint8_t> handed = events.contents();
        const platform::FloatControl hostControl = platform::readFloatControl();
        const platform::FloatControl given =
            plan_.hostFlushes ? platform::withFlushToZero(hostControl) : hostControl;
        if (plan_.hostFlushes) {
            platform::writeFloatControl(given);
        }
        if (options_.countAllocations) {
            platform::startCountingAllocations();
        }
        if (options_.watchCalls) {
            platform::startWatchingCalls();
        }
        std::optional<platform::MemoryFault> fault;
        guard_.open();
        if (options_.catchFaults) {
            fault = hosted_.processCatchingFaults(length, head);
        } else {
            hosted_.process(length, head);
        }
        guard_.close();
        const platform::WatchedCalls watched =
            options_.watchCalls ? platform::stopWatchingCalls() : platform::WatchedCalls{};
        const std::uint64_t allocations =
            options_.countAllocations ? platform::stopCountingAllocations() : 0;
        const platform::FloatControl left = platform::readFloatControl();
        // Whatever the plugin left, the tool goes on with its own state.
        platform::writeFloatControl(hostControl);
        ++observations_.blocks;
        const std::string where = "block " + std::to_string(block) + " of \"" + plugin_.id +
                                  "\" (" + std::to_string(length) + " samples, " +
                                  std::to_string(events.size()) + " events" + inputText() + ")";
        if (options_.watchFloatControl && !(left == given)) {
            observations_.floatControl.add("process leaves " +
                                           platform::describeFloatControlChange(given, left) +
                                           ", in " + where);
        }
        if (allocations > 0 && observations_.allocations == 0) {
            observations_.firstAllocation = where;
        }
        observations_.allocations += allocations;
        if (watched.count > 0 && observations_.watchedCalls == 0) {
            observations_.firstWatchedCall =
                std::string(watched.first != nullptr ? watched.first : "an unnamed function") +
                ", in " + where;
        }
        observations_.watchedCalls += watched.count;
        if (!fault && events.contents() != handed) {
            observations_.callProblems.add(
                "process changed the event list the host handed it (a record, a link or an "
                "external value), in " +
                where);
        }
        const CallLog log = host_->takeCallLog();
        const std::size_t lost = log.lost;
        const std::vector<HostCall>& calls = log.calls;
        if (fault) {
            reportFault(*fault, where);
            return;
        }
        inspectBuffers(length, where, calls, lost == 0);
        inspectCalls(length, consistent, where, lost, calls);
        // The first block carries the start event; without every call of it, nothing is known.
        if (block == 0 && lost == 0) {
            inspectAnnouncements(where, calls);
        }
        if (options_.digestOutputs) {
            observations_.outputDigests.push_back(outputDigest(length));
            observations_.digestedBlocks.push_back(where);
        }
    }

    // Every output sample of the block, bit for bit, in one number (FNV-1a, a sample a step).
    std::uint64_t outputDigest(std::int32_t length) const {
        constexpr std::uint64_t kOffsetBasis = 0xCBF29CE484222325ULL;
        constexpr std::uint64_t kPrime = 0x100000001B3ULL;
        std::uint64_t digest = kOffsetBasis;
        for (const PinBuffer& entry : buffers_) {
            if (isInput(entry)) {
                continue;
            }
            for (std::int32_t i = 0; i < length; ++i) {
                digest = (digest ^ patternOf(entry.buffer->data()[i])) * kPrime;
            }
        }
        return digest;
    }

    // Every audio output's streaming state is told the host in the process call that carries
    // the start event: until then the host cannot know whether to read the output or hold it.
    // Where in that call the plugin says so (on the event itself or before its work) is its
    // own affair.
    void inspectAnnouncements(const std::string& where, const std::vector<HostCall>& calls) {
        for (const PinBuffer& entry : buffers_) {
            if (isInput(entry)) {
                continue;
            }
            const bool announced =
                std::any_of(calls.begin(), calls.end(), [&entry](const HostCall& call) {
                    return call.operation == HostOperation::SetPinStreaming &&
                           call.pinId == entry.pin->id;
                });
            if (!announced) {
                observations_.unannouncedOutputs.add(
                    entry.pin->name + " (pin " + std::to_string(entry.pin->id) +
                    "): the host was told nothing of its streaming in " + where +
                    ", which carries the start event");
            }
        }
    }

    // The session's input and the host's floating-point mode, as a failure names them.
    std::string inputText() const {
        const bool hasInput = std::any_of(buffers_.begin(), buffers_.end(),
                                          [](const PinBuffer& e) { return isInput(e); });
        std::string text = hasInput ? ", input " + describeLevel(plan_.level) : "";
        if (hasInput && plan_.inputsStop) {
            text += ", stopped at block " + std::to_string(kInputsStopAt) + " with the notice";
        }
        return plan_.hostFlushes ? text + ", flush-to-zero and denormals-are-zero set by the host"
                                 : text;
    }

    // complete: the record holds every host call of the block.
    void inspectBuffers(std::int32_t length, const std::string& where,
                        const std::vector<HostCall>& calls, bool complete) {
        for (PinBuffer& entry : buffers_) {
            const std::string stray = entry.buffer->strayWrite(
                static_cast<std::size_t>(length), isInput(entry) ? kSilence : kUntouchedPattern);
            if (!stray.empty()) {
                observations_.strayWrites.add(entry.pin->name + ": " + stray + " in " + where);
            }
            if (isInput(entry)) {
                inspectInput(entry, where);
                continue;
            }
            const std::vector<bool> streaming = streamingSamples(entry, length, calls);
            const std::vector<bool> told = toldAt(entry, length, calls);
            for (std::int32_t i = 0; i < length; ++i) {
                const std::uint32_t pattern = patternOf(entry.buffer->data()[i]);
                // Without every call of the block, what the plugin told the host is unknown.
                inspectHeld(entry, i, pattern, streaming[static_cast<std::size_t>(i)],
                            told[static_cast<std::size_t>(i)] || !complete, where);
                if (pattern == kUntouchedPattern && streaming[static_cast<std::size_t>(i)]) {
                    observations_.unwrittenOutputs.add(
                        entry.pin->name + ": sample " + std::to_string(i) +
                        " left unwritten while the output streams, in " + where);
                }
                if (pattern != kUntouchedPattern && !isFinitePattern(pattern)) {
                    if (observations_.nonFinitePatterns.empty()) {
                        observations_.firstNonFinite =
                            entry.pin->name + ": sample " + std::to_string(i) + " of " + where;
                    }
                    observations_.nonFinitePatterns.insert(pattern);
                    observations_.nonFiniteOutsideDiagnostic =
                        observations_.nonFiniteOutsideDiagnostic ||
                        plugin_.category != kDiagnosticCategory;
                }
            }
        }
    }

    // An output that does not stream holds one value, from the position where the plugin said
    // so until it says anything again: the host may take any one sample for all of them.
    void inspectHeld(PinBuffer& entry, std::int32_t i, std::uint32_t pattern, bool streaming,
                     bool told, const std::string& where) {
        if (told || streaming) {
            entry.held.reset();
        }
        if (streaming || pattern == kUntouchedPattern) {
            return;
        }
        if (!entry.held) {
            entry.held = pattern;
        } else if (*entry.held != pattern) {
            observations_.changingHeldOutputs.add(
                entry.pin->name + ": sample " + std::to_string(i) + " is " +
                describePattern(pattern) + " after " + describePattern(*entry.held) +
                " while the output does not stream, in " + where);
            entry.held = pattern;
        }
    }

    // The samples at which the plugin told the host anything of the output's streaming.
    static std::vector<bool> toldAt(const PinBuffer& entry, std::int32_t length,
                                    const std::vector<HostCall>& calls) {
        std::vector<bool> told(static_cast<std::size_t>(length), false);
        for (const HostCall& call : calls) {
            if (call.operation == HostOperation::SetPinStreaming && call.pinId == entry.pin->id &&
                length > 0) {
                told[static_cast<std::size_t>(std::clamp(call.position, 0, length - 1))] = true;
            }
        }
        return told;
    }

    void reportFault(const platform::MemoryFault& fault, const std::string& where) {
        for (const PinBuffer& entry : buffers_) {
            const std::string guard = entry.buffer->guardFault(fault);
            if (!guard.empty()) {
                observations_.fault.append(entry.pin->name).append(": ").append(guard);
                observations_.fault.append(", in ").append(where);
                return;
            }
        }
        const std::string owned = platform::describeGuardedFault(fault.address);
        if (!owned.empty()) {
            observations_.fault =
                std::string(accessName(fault.access)) + " " + owned + ", in " + where;
            return;
        }
        char address[32];
        std::snprintf(address, sizeof address, "0x%llx",
                      static_cast<unsigned long long>(fault.address));
        observations_.fault = std::string("a memory fault at ") + address +
                              ", in none of the host's buffers, in " + where;
    }

    void inspectInput(const PinBuffer& entry, const std::string& where) {
        const float* samples = entry.buffer->data();
        for (std::size_t i = 0; i < entry.given.size(); ++i) {
            if (patternOf(samples[i]) != patternOf(entry.given[i])) {
                observations_.inputWrites.add(
                    entry.pin->name + ": sample " + std::to_string(i) +
                    " of the input changed from " + describePattern(patternOf(entry.given[i])) +
                    " to " + describePattern(patternOf(samples[i])) + ", in " + where);
                return;
            }
        }
    }

    // Whether the output streams at each sample of the block: as it did when the block began,
    // then as each setPinStreaming of the block says from its position on.
    static std::vector<bool> streamingSamples(const PinBuffer& entry, std::int32_t length,
                                              const std::vector<HostCall>& calls) {
        std::vector<bool> streaming(static_cast<std::size_t>(length), entry.streamingBefore);
        for (const HostCall& call : calls) {
            if (call.operation == HostOperation::SetPinStreaming && call.pinId == entry.pin->id) {
                const auto from = static_cast<std::size_t>(std::clamp(call.position, 0, length));
                std::fill(streaming.begin() + static_cast<std::ptrdiff_t>(from), streaming.end(),
                          call.value != 0);
            }
        }
        return streaming;
    }

    void inspectCalls(std::int32_t length, bool consistent, const std::string& where,
                      std::size_t lost, const std::vector<HostCall>& calls) {
        if (lost > 0) {
            observations_.callProblems.add(std::to_string(lost) +
                                           " more host calls than the host can record in " + where);
        }
        if (context_.trace) {
            traceLine("      " + where);
        }
        for (const HostCall& call : calls) {
            const std::string text = describeCall(call, &plugin_);
            if (context_.trace) {
                traceLine("        -> host." + text);
            }
            const std::string problem = callProblem(call, plugin_, length, consistent);
            if (!problem.empty()) {
                observations_.callProblems.add(text + ": " + problem + ", in " + where);
            }
        }
    }

    const CheckContext& context_;
    const ProcessingOptions& options_;
    const PluginDescription& plugin_;
    const SessionPlan plan_;
    RandomBlocks random_;
    ProcessingObservations& observations_;
    std::unique_ptr<HostServices> host_;
    std::vector<PinBuffer> buffers_; // outlives the plugin, which keeps their addresses
    GuardWindow guard_;
    HostedPlugin hosted_;
};

} // namespace

void Problems::add(const std::string& problem) {
    if (count++ == 0) {
        first = problem;
    }
}

std::string firstDifferentBlock(const ProcessingObservations& a, const ProcessingObservations& b) {
    const std::size_t common = std::min(a.outputDigests.size(), b.outputDigests.size());
    for (std::size_t block = 0; block < common; ++block) {
        if (a.outputDigests[block] != b.outputDigests[block]) {
            return a.digestedBlocks[block];
        }
    }
    return a.outputDigests.size() != b.outputDigests.size() && common < a.digestedBlocks.size()
               ? a.digestedBlocks[common]
               : std::string();
}

std::string Problems::summary() const {
    return count > 1 ? first + " (and " + std::to_string(count - 1) + " more)" : first;
}

namespace {

// Seeded noise in a few sessions; a plugin with audio inputs then gets every other level in a
// session of its own, noise that stops with the notice halfway, and every level again with
// flush-to-zero set by the host. One without inputs gets one session of that mode.
std::vector<SessionPlan> sessionPlans(const PluginDescription& plugin) {
    std::vector<SessionPlan> plans(kNoiseSessionsPerPlugin);
    const bool hasInput = std::any_of(plugin.pins.begin(), plugin.pins.end(), [](const auto& pin) {
        return pin.isAudio() && pin.direction == PinDirection::In;
    });
    if (!hasInput) {
        plans.push_back({InputLevel::Noise, true});
        return plans;
    }
    for (const InputLevel level : allInputLevels().subspan(1)) {
        plans.push_back({level, false});
    }
    plans.push_back({InputLevel::Noise, false, true});
    for (const InputLevel level : allInputLevels()) {
        plans.push_back({level, true});
    }
    return plans;
}

} // namespace

ProcessingObservations runProcessing(CheckedModule& checked, const CheckContext& context,
                                     const ProcessingOptions& options) {
    ProcessingObservations observations;
    std::uint64_t stream = 0;
    const WorkClock::time_point started = WorkClock::now();
    const WorkClock::time_point cutAt = workCutAt();
    for (const PluginDescription& plugin : checked.plugins()) {
        const std::vector<SessionPlan> plans = sessionPlans(plugin);
        // Work cut short is shared among the sessions, so that each input level and mode gets
        // blocks of its own, at least one while the whole time lasts: a plugin many times over
        // its budget does not run its remaining sessions once it is gone.
        for (std::size_t session = 0;
             session < plans.size() && observations.fault.empty() && !workCutDue(); ++session) {
            const std::uint64_t seed = context.seed + kSessionStride * ++stream;
            const WorkClock::time_point stopAt =
                cutAt == WorkClock::time_point::max()
                    ? cutAt
                    : started + (cutAt - started) * static_cast<std::int64_t>(session + 1) /
                                    static_cast<std::int64_t>(plans.size());
            Session(checked, context, options, plugin, seed, static_cast<std::int32_t>(session),
                    plans[session], observations)
                .run(stopAt);
        }
    }
    return observations;
}

} // namespace qxhost::validate
