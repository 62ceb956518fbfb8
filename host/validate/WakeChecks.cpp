// wakes: an effect whose input stops streaming may sleep, but must wake when it streams
// again. The host tells each audio input that it stopped (the streaming notice, then
// silence), counts the plugin's sleep down a block at a time and lets it sleep as a host
// does; then it streams noise again, with the notice, and the plugin must be called, stream
// its outputs and write them, as it did before the silence.

#include "validate/ControlValues.h"
#include "validate/RunConditionChecks.h"
#include "validate/ScriptedRun.h"

#include <chrono>
#include <cstring>

namespace qxhost::validate {

namespace {

constexpr std::int32_t kBlock = 64;
constexpr double kRate = 48000.0;
constexpr std::int32_t kStreamingBlocks = 32;
// Two seconds of silence: time for a tail to ring out and a countdown to run.
constexpr std::int32_t kLongestSilence = 1500;
// A plugin too slow for the whole silence is woken after this much of it.
constexpr auto kLongestWait = std::chrono::seconds(1);
// Blocks asleep before the input returns.
constexpr std::int32_t kBlocksAsleep = 4;
// After the input returns, the outputs have these blocks to stream and be written.
constexpr std::int32_t kBlocksToWake = 8;

std::vector<const PinDescription*> audioPins(const PluginDescription& plugin,
                                             PinDirection direction) {
    std::vector<const PinDescription*> pins;
    for (const PinDescription& pin : plugin.pins) {
        if (pin.isAudio() && pin.direction == direction) {
            pins.push_back(&pin);
        }
    }
    return pins;
}

EventList streamingNotices(const std::vector<const PinDescription*>& inputs, bool streaming) {
    EventList events;
    const std::int32_t state = streaming ? 1 : 0;
    std::vector<std::uint8_t> bytes(sizeof state);
    std::memcpy(bytes.data(), &state, sizeof state);
    for (const PinDescription* input : inputs) {
        events.addRecord(0, QX_EVENT_INPUT_STREAMING, input->id, bytes, false);
    }
    return events;
}

std::string sampleText(std::int32_t block) {
    return "sample " + std::to_string(block * kBlock);
}

// The first problem of the outputs in the blocks after the input returned; empty when they
// streamed and were written.
std::string wakeProblem(ScriptedRun& run, const std::vector<const PinDescription*>& inputs,
                        const std::vector<const PinDescription*>& outputs, std::int32_t first) {
    EventList notices = streamingNotices(inputs, true);
    EventList none;
    std::vector<bool> streamed(outputs.size(), false);
    for (std::int32_t i = 0; i < kBlocksToWake; ++i) {
        const std::int32_t block = first + i;
        if (!run.block(i == 0 ? notices : none)) {
            return run.fault() + ", in the block from " + sampleText(block);
        }
        if (!run.processedLast()) {
            return "asked to sleep again with its input streaming, and was not called from " +
                   sampleText(block);
        }
        const std::string problem = run.bufferProblem();
        if (!problem.empty()) {
            return problem + ", in the block from " + sampleText(block);
        }
        for (std::size_t o = 0; o < outputs.size(); ++o) {
            streamed[o] = streamed[o] || run.outputStreams(*outputs[o]);
        }
    }
    for (std::size_t o = 0; o < outputs.size(); ++o) {
        if (!streamed[o]) {
            return "\"" + outputs[o]->name + "\" still does not stream " +
                   std::to_string(kBlocksToWake * kBlock) + " samples after the input did";
        }
    }
    return {};
}

} // namespace

CheckResult checkWakes(const CheckContext& context) {
    CheckedModule checked(context);
    std::string shown;
    for (const PluginDescription& plugin : checked.plugins()) {
        const auto inputs = audioPins(plugin, PinDirection::In);
        const auto outputs = audioPins(plugin, PinDirection::Out);
        const std::string whose = "\"" + plugin.id + "\" ";
        if (inputs.empty() || outputs.empty()) {
            shown += (shown.empty() ? "" : "; ") + whose + "is no effect: nothing to wake";
            continue;
        }
        ScriptedRun run(checked, plugin, context.seed, kBlock, kRate);
        run.letSleep();
        std::int32_t block = 0;
        EventList none;
        for (; block < kStreamingBlocks; ++block) {
            EventList start = block == 0 ? ordinaryStart(plugin) : EventList{};
            if (!run.block(block == 0 ? start : none)) {
                return {Verdict::Fail, whose + run.fault() + ", before the input stopped"};
            }
            if (!run.bufferProblem().empty()) {
                return {Verdict::Note, whose +
                                           "gets its outputs wrong already on streaming "
                                           "input, which other checks judge: " +
                                           run.bufferProblem()};
            }
        }
        const std::int32_t stopped = block;
        run.silenceInputs();
        EventList stop = streamingNotices(inputs, false);
        std::int32_t asleepFor = 0;
        const auto waitUntil = std::chrono::steady_clock::now() + kLongestWait;
        for (; block < stopped + kLongestSilence && asleepFor < kBlocksAsleep &&
               std::chrono::steady_clock::now() < waitUntil;
             ++block) {
            if (!run.block(block == stopped ? stop : none)) {
                return {Verdict::Fail, whose + run.fault() + ", in silence from " +
                                           sampleText(stopped) + ", in the block from " +
                                           sampleText(block)};
            }
            asleepFor += run.asleep() ? 1 : 0;
        }
        run.resumeInputs();
        const std::string slept = asleepFor > 0 ? "slept" : "stayed awake";
        const std::string problem = wakeProblem(run, inputs, outputs, block);
        if (!problem.empty()) {
            return {Verdict::Fail, whose + "(its input stopped at " + sampleText(stopped) +
                                       ", the plugin " + slept + ") streams again at " +
                                       sampleText(block) + " with the notice: " + problem};
        }
        shown += (shown.empty() ? "" : "; ") + whose + slept + " on silent input from " +
                 sampleText(stopped) + " and streamed and wrote its outputs when it returned";
    }
    return {Verdict::Pass, shown};
}

} // namespace qxhost::validate
