/*
 * Runs a source plugin in a session of its own, block after block, and hands out what a host would
 * hear of it along with its streaming changes. The constructor picks the plugin and sets its mode,
 * and each call of next continues where the last one ended. sourceFault makes such a run from the
 * start and compares the samples with the wanted pattern.
 */
#include "challenge/SourceStimulus.h"

#include "HostError.h"
#include "output/SamplePatterns.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace qxhost::challenge {

namespace {

constexpr const char* kModePin = "Mode";

bool isSource(const PluginDescription& plugin) {
    const PinDescription* mode = plugin.findPin(kModePin);
    if (mode == nullptr || !mode->isEnum() || mode->direction != PinDirection::In) {
        return false;
    }
    for (const PinDescription& pin : plugin.pins) {
        if (pin.isAudio() && pin.direction == PinDirection::Out) {
            return true;
        }
    }
    return false;
}

} // namespace

// The result refers into module, so it must not be used after module is gone.
const PluginDescription& sourcePlugin(const ModuleDescription& module) {
    for (const PluginDescription& plugin : module.plugins) {
        if (isSource(plugin)) {
            return plugin;
        }
    }
    throw HostError("the source module has no plugin with an enum input \"Mode\" and an audio "
                    "output");
}

SourceStimulus::SourceStimulus(const std::string& modulePath, std::int32_t mode,
                               std::int32_t block) {
    SessionOptions options;
    options.modulePath = modulePath;
    // Only the id is taken from the description, within this one statement, so no reference into
    // it is kept.
    options.pluginId = sourcePlugin(describeModule(modulePath)).id;
    // An assignment is text of the form "Mode=3".
    options.assignments = {std::string(kModePin) + "=" + std::to_string(mode)};
    options.start = true;
    options.blockSize = block;
    options.countdown = block;
    session_ = std::make_unique<PluginSession>(options);
}

void SourceStimulus::next(std::span<float> into, std::vector<StreamingChange>& changes) {
    const auto length = static_cast<std::int32_t>(into.size());
    // The events are asked for at the block's first sample, before position_ moves on to the next
    // block.
    EventList events = session_->events(position_, length);
    position_ += length;
    BlockHost& blocks = session_->blocks();
    blocks.runBlock(length, events.head());
    // sourcePlugin saw to it that there is an audio output.
    const AudioBuffer& output = blocks.outputs().front();
    // Calls for other pins or at samples outside this block are dropped. The rest are appended,
    // and changes is never cleared here, so a caller that wants one block's changes empties it
    // first.
    for (const HostCall& call : session_->host().takeCalls()) {
        if (call.operation == HostOperation::SetPinStreaming && call.pinId == output.pin->id &&
            call.position >= 0 && call.position < length) {
            changes.push_back({call.position, call.value != 0});
        }
    }
    blocks.heard(output, length, into);
}

std::string sourceFault(const std::string& modulePath, std::int32_t mode, std::uint32_t wanted,
                        std::int32_t block, std::int64_t length) {
    SourceStimulus source(modulePath, mode, block);
    std::vector<float> samples(static_cast<std::size_t>(block));
    std::vector<StreamingChange> changes;
    // For a NaN any NaN will do, whatever its bits; every other value has to match bit for bit, so
    // that -0 does not pass for 0.
    const bool wantsNaN = std::isnan(sampleOf(wanted));
    for (std::int64_t done = 0; done < length; done += block) {
        // The last block may be shorter: a length of 1000 with blocks of 512 runs 512 and then
        // 488. As block is also the loop's step, it has to be positive.
        const auto count = static_cast<std::size_t>(std::min<std::int64_t>(block, length - done));
        std::span<float> into(samples.data(), count);
        source.next(into, changes);
        for (std::size_t i = 0; i < count; ++i) {
            const std::uint32_t pattern = patternOf(into[i]);
            // The first sample that differs ends the run, and its number counts from the start of
            // the run, not of the block.
            if (wantsNaN ? !std::isnan(into[i]) : pattern != wanted) {
                return "sample " + std::to_string(done + static_cast<std::int64_t>(i)) +
                       " of its output is " + describePattern(pattern) + ", not " +
                       (wantsNaN ? std::string("a NaN") : describePattern(wanted));
            }
        }
    }
    return "";
}

} // namespace qxhost::challenge
