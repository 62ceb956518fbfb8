/*
 * Drives one plugin through a sequence of blocks and keeps what is needed to judge the latest one.
 * Each block refills the buffers with a marker pattern, writes the inputs, calls the plugin and
 * then, if asked, appends the outputs to the recording. The queries about problems, peaks and odd
 * values read those same buffers over the last block's length, so they must be asked before the
 * next block or a change of buffers. A first fault is kept as text and ends the run: later blocks
 * return false without calling the plugin.
 */
#include "validate/ScriptedRun.h"

#include "HostError.h"
#include "output/SamplePatterns.h"
#include "validate/WorkCut.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace qxhost::validate {

namespace {

// Odd, so that multiplying by it modulo 2^64 keeps different pin ids different, and each audio
// input gets its own noise seed from the one run seed.
constexpr std::uint64_t kInputStride = 0xD1B54A32D192ED03ULL;

} // namespace

// Takes the earliest difference over all outputs: if output 0 first differs at 900 and output 1 at
// 300, the result is 300. Only samples present in both recordings are compared, so a difference in
// length or in number of outputs alone still returns end.
std::int32_t firstDifference(const Recording& a, const Recording& b, std::int32_t end) {
    std::int32_t first = end;
    for (std::size_t output = 0; output < a.size() && output < b.size(); ++output) {
        const auto length =
            std::min({a[output].size(), b[output].size(), static_cast<std::size_t>(end)});
        for (std::size_t i = 0; i < length; ++i) {
            if (a[output][i] != b[output][i]) {
                first = std::min(first, static_cast<std::int32_t>(i));
                break;
            }
        }
    }
    return first;
}

// Keeps pointers to the pins in plugin, so the description must outlive the run.
ScriptedRun::ScriptedRun(CheckedModule& checked, const PluginDescription& plugin,
                         std::uint64_t seed, std::int32_t blockLength, double sampleRate)
    : blockLength_(blockLength), host_(std::make_unique<HostServices>()) {
    if (sampleRate > 0.0) {
        host_->setTiming(sampleRate, blockLength);
    }
    for (const PinDescription& pin : plugin.pins) {
        if (!pin.isAudio()) {
            continue;
        }
        // The sample buffer is held by pointer, so its samples stay where they are when the
        // channel moves or the vector grows; the plugin is given that address below.
        Channel channel{
            &pin,
            std::make_unique<SampleBuffer>(static_cast<std::size_t>(blockLength), Placement::Roomy),
            nullptr};
        if (pin.direction == PinDirection::In) {
            channel.noise = std::make_unique<NoiseSignal>(seed ^ (kInputStride * pin.id));
        }
        channels_.push_back(std::move(channel));
    }
    try {
        hosted_ = std::make_unique<HostedPlugin>(checked.factory(), *host_, plugin.id,
                                                 Attachment::ByFactory);
    } catch (const HostError&) {
        // A plugin that cannot be created leaves nothing to judge, so the check is skipped instead
        // of failed.
        throw SkipCheck("plugin \"" + plugin.id + "\" cannot be created");
    }
    for (const Channel& channel : channels_) {
        hosted_->setBuffer(channel.pin->id, channel.buffer->data());
    }
}

bool ScriptedRun::block(EventList& events, std::int32_t samples) {
    if (!fault_.empty()) {
        return false;
    }
    if (!judgedOnWhatRuns_) {
        skipWhenWorkCut();
    }
    // The buffers hold blockLength_ samples, so a longer request is cut: 600 with a block length
    // of 512 runs 512. A negative one runs as an empty block.
    lastLength_ = std::clamp(samples, 0, blockLength_);
    const auto length = static_cast<std::size_t>(lastLength_);
    const QxEventRecord* head = events.head();
    // Events end the sleep before the block is processed, so the plugin receives them in this same
    // block.
    if (asleep_ && head != nullptr) {
        host_->wake();
        asleep_ = false;
    }
    processedLast_ = !asleep_;
    if (asleep_) {
        for (Channel& channel : channels_) {
            // Marks every sample as unwritten, which makes keepOutputs repeat the last kept value
            // for the length of the block. The recording thus stays in step with time while the
            // plugin sleeps.
            channel.buffer->fill(kUntouchedPattern);
        }
        if (recording_) {
            keepOutputs();
        }
        return true;
    }
    for (Channel& channel : channels_) {
        // Read before the call, because the plugin can start or stop streaming while it processes;
        // bufferProblem needs the state on both sides.
        channel.streamedBefore = host_->isStreaming(channel.pin->id);
        // The marker goes in first and input samples then replace just the block's length. What
        // lies beyond the block keeps the marker, which bufferProblem relies on, for inputs as
        // well as outputs.
        channel.buffer->fill(kUntouchedPattern);
        // The noise generator is not called during silence.
        if (channel.noise && silent_) {
            std::fill_n(channel.buffer->data(), length, 0.0F);
        } else if (channel.noise) {
            channel.noise->generate({channel.buffer->data(), length});
        }
    }
    // As a host counts down a plugin's sleep: one block, the longest (also for a block of no
    // samples, so that a plugin started in one still writes its output in the next).
    host_->setCountdown(blockLength_);
    const auto start = std::chrono::steady_clock::now();
    const auto fault = hosted_->processCatchingFaults(lastLength_, head);
    // Taken straight after the call, so that collecting the host's calls, recording and naming a
    // fault do not count as plugin time.
    lastCall_ = std::chrono::steady_clock::now() - start;
    host_->takeCalls();
    // The fault is named from the most telling source to the least: a buffer taken back, the guard
    // of a current buffer, other guarded memory, then the bare address. A block that faulted is
    // not recorded.
    if (fault) {
        for (const Withdrawn& old : withdrawn_) {
            const std::string taken = old.buffer->withdrawnFault(*fault);
            if (!taken.empty()) {
                fault_ = old.pin->name + ": " + taken;
                return false;
            }
        }
        for (const Channel& channel : channels_) {
            const std::string guard = channel.buffer->guardFault(*fault);
            if (!guard.empty()) {
                fault_ = channel.pin->name + ": " + guard;
                return false;
            }
        }
        const std::string owned = platform::describeGuardedFault(fault->address);
        if (!owned.empty()) {
            fault_ = "a memory fault at " + owned;
            return false;
        }
        char address[32];
        std::snprintf(address, sizeof address, "0x%llx",
                      static_cast<unsigned long long>(fault->address));
        fault_ = std::string("a memory fault at ") + address + ", in none of the host's buffers";
        return false;
    }
    if (recording_) {
        keepOutputs();
    }
    // Decided after the block, so a request to sleep takes effect from the next one, and then only
    // if it brings no events.
    asleep_ = letSleep_ && host_->sleepRequested();
    return true;
}

void ScriptedRun::retime(double sampleRate, std::int32_t longestBlock) {
    // Bounded by blockLength_ because the buffers are not reallocated. The new timing is set
    // before prepare, so the plugin finds it there. blockLength_ itself stays, so a caller that
    // lowers the longest block must pass fitting lengths to block.
    host_->setTiming(sampleRate, std::clamp(longestBlock, 1, blockLength_));
    if (fault_.empty()) {
        hosted_->prepare();
    }
}

std::string ScriptedRun::bufferProblem() const {
    if (!processedLast_) {
        return {};
    }
    const auto length = static_cast<std::size_t>(lastLength_);
    for (const Channel& channel : channels_) {
        // The marker is also the inside pattern here, so a write past a short block is found even
        // where it still lies within the buffer's capacity.
        const std::string stray = channel.buffer->strayWrite(length, kUntouchedPattern);
        if (!stray.empty()) {
            return channel.pin->name + ": " + stray;
        }
        // An output that started or stopped during the block may rightly leave part of it
        // unwritten, so only one streaming at both ends is held to every sample.
        if (channel.pin->direction != PinDirection::Out || !channel.streamedBefore ||
            !host_->isStreaming(channel.pin->id)) {
            continue;
        }
        for (std::size_t i = 0; i < length; ++i) {
            if (patternOf(channel.buffer->data()[i]) == kUntouchedPattern) {
                return channel.pin->name + ": sample " + std::to_string(i) +
                       " left unwritten while the output streams";
            }
        }
    }
    return {};
}

void ScriptedRun::keepOutputs() {
    std::size_t output = 0;
    for (const Channel& channel : channels_) {
        if (channel.pin->direction != PinDirection::Out) {
            continue;
        }
        if (recorded_.size() <= output) {
            recorded_.emplace_back();
        }
        // Indexed by outputs alone, skipping inputs. With 0.5 followed by two unwritten samples,
        // 0.5 is kept three times; an unwritten sample with nothing before it is kept as the
        // marker itself.
        std::vector<std::uint32_t>& kept = recorded_[output];
        for (std::int32_t i = 0; i < lastLength_; ++i) {
            const std::uint32_t pattern = patternOf(channel.buffer->data()[i]);
            // A sample the plugin left unwritten is the value the host holds.
            kept.push_back(pattern == kUntouchedPattern && !kept.empty() ? kept.back() : pattern);
        }
        ++output;
    }
}

void ScriptedRun::replaceBuffers() {
    for (Channel& channel : channels_) {
        auto fresh = std::make_unique<SampleBuffer>(static_cast<std::size_t>(blockLength_),
                                                    Placement::Roomy);
        // The plugin learns the new address before the old pages are locked, so only a stale
        // pointer can fault. The old buffer is kept, not freed, so that its addresses are not
        // reused and a late access can still be traced to its pin.
        hosted_->setBuffer(channel.pin->id, fresh->data());
        channel.buffer->withdraw();
        withdrawn_.push_back({channel.pin, std::move(channel.buffer)});
        channel.buffer = std::move(fresh);
    }
}

bool ScriptedRun::outputFinite() const {
    for (const Channel& channel : channels_) {
        if (channel.pin->direction != PinDirection::Out) {
            continue;
        }
        for (std::int32_t i = 0; i < lastLength_; ++i) {
            const std::uint32_t pattern = patternOf(channel.buffer->data()[i]);
            // Unwritten samples hold the host's marker, not plugin output, so they are passed
            // over. A block slept through therefore counts as finite.
            if (pattern != kUntouchedPattern && !isFinitePattern(pattern)) {
                return false;
            }
        }
    }
    return true;
}

float ScriptedRun::outputPeak() const {
    float peak = 0.0F;
    for (const Channel& channel : channels_) {
        if (channel.pin->direction != PinDirection::Out) {
            continue;
        }
        for (std::int32_t i = 0; i < lastLength_; ++i) {
            const float sample = channel.buffer->data()[i];
            const std::uint32_t pattern = patternOf(sample);
            // Leaves out the marker and any infinity or NaN, which would spoil the maximum. The
            // peak is 0 when no sample qualifies, as after a block of no samples.
            if (pattern != kUntouchedPattern && isFinitePattern(pattern)) {
                peak = std::max(peak, std::fabs(sample));
            }
        }
    }
    return peak;
}

// Searches output by output, so the sample named is the first in the first affected output, though
// another output may have one earlier in time.
std::string ScriptedRun::subnormalOutput() const {
    for (const Channel& channel : channels_) {
        if (channel.pin->direction != PinDirection::Out) {
            continue;
        }
        for (std::int32_t i = 0; i < lastLength_; ++i) {
            const std::uint32_t pattern = patternOf(channel.buffer->data()[i]);
            if (isSubnormalPattern(pattern)) {
                return channel.pin->name + ": sample " + std::to_string(i) + " is " +
                       describePattern(pattern);
            }
        }
    }
    return {};
}

} // namespace qxhost::validate
