// long-life: seconds of audio at the rate, as a host runs a plugin, where what a short check
// cannot see shows: state one instance shares with another (two instances run interleaved in
// one process, compared with one alone) and buffers kept from earlier blocks (the host hands
// new ones now and then and makes the old ones no-access).

#include "validate/ControlValues.h"
#include "validate/LongRun.h"
#include "validate/ScriptedChecks.h"
#include "validate/ScriptedRun.h"

#include <functional>
#include <optional>

namespace qxhost::validate {

namespace {

constexpr std::int32_t kLifeBlock = 512;
constexpr std::int32_t kLifeBlocks = 470; // five seconds at 48 kHz
constexpr std::int32_t kBlocksBetweenChanges = 50;
constexpr std::int32_t kBlocksBetweenNewBuffers = 37;
// The second instance hears other noise, so that shared state cannot stay hidden.
constexpr std::uint64_t kOtherInput = 0x5DEECE66DULL;

using Recording = std::vector<std::vector<std::uint32_t>>;

// The events of one block of a life: the start and first values, then now and then a change of
// one pin, each pin in turn, between its ordinary value and another.
EventList lifeEvents(const PluginDescription& plugin, std::int32_t block) {
    if (block == 0) {
        return ordinaryStart(plugin);
    }
    EventList events;
    const std::vector<const PinDescription*> pins = controlInputs(plugin);
    if (!pins.empty() && block % kBlocksBetweenChanges == 0) {
        const auto change = static_cast<std::size_t>(block / kBlocksBetweenChanges - 1);
        const PinDescription& pin = *pins[change % pins.size()];
        const bool other = (change / pins.size()) % 2 == 0;
        events.addPinValue(0, pin.id, (other ? otherValue(pin) : ordinaryValue(pin)).bytes);
    }
    return events;
}

struct Life {
    std::optional<Recording> recording; // none when the plugin faulted
    std::string fault;
};

// One instance's life; beside, when given, is called after each of its blocks.
Life live(CheckedModule& checked, const CheckContext& context, const PluginDescription& plugin,
          bool newBuffers, const std::function<bool(std::int32_t)>& beside = {}) {
    ScriptedRun run(checked, plugin, context.seed, kLifeBlock);
    run.record();
    for (std::int32_t block = 0; block < kLifeBlocks; ++block) {
        if (newBuffers && block > 0 && block % kBlocksBetweenNewBuffers == 0) {
            run.replaceBuffers();
        }
        EventList events = lifeEvents(plugin, block);
        if (!run.block(events)) {
            return {std::nullopt, "in block " + std::to_string(block) + ", " + run.fault()};
        }
        if (beside && !beside(block)) {
            return {std::nullopt, ""};
        }
    }
    return {run.recorded(), ""};
}

// The first sample at which two recordings differ, or -1.
std::int64_t firstDifference(const Recording& a, const Recording& b) {
    std::int64_t first = -1;
    for (std::size_t output = 0; output < a.size() && output < b.size(); ++output) {
        for (std::size_t i = 0; i < a[output].size() && i < b[output].size(); ++i) {
            if (a[output][i] != b[output][i]) {
                const auto at = static_cast<std::int64_t>(i);
                first = first < 0 ? at : std::min(first, at);
                break;
            }
        }
    }
    return first;
}

std::string judge(CheckedModule& checked, const CheckContext& context,
                  const PluginDescription& plugin, std::string& notes) {
    // Each life in the module loaded afresh, so that nothing one leaves in the module's static
    // memory reaches the next: a difference is then the plugin's own doing.
    const Life alone = live(checked, context, plugin, false);
    if (!alone.recording) {
        return "alone, " + alone.fault;
    }
    checked.reload();
    const Life again = live(checked, context, plugin, false);
    if (!again.recording || firstDifference(*alone.recording, *again.recording) >= 0) {
        notes += "\"" + plugin.id +
                 "\" differs from itself run twice, so its lives are not "
                 "compared; ";
        return {};
    }
    checked.reload();
    const Life swapped = live(checked, context, plugin, true);
    if (!swapped.recording) {
        return "with new buffers every " + std::to_string(kBlocksBetweenNewBuffers) +
               " blocks and the old ones taken back, " + swapped.fault;
    }
    checked.reload();
    CheckContext otherInput = context;
    otherInput.seed ^= kOtherInput;
    ScriptedRun second(checked, plugin, otherInput.seed, kLifeBlock);
    std::string secondFault;
    const auto stepSecond = [&](std::int32_t block) {
        EventList events = lifeEvents(plugin, block);
        if (!second.block(events)) {
            secondFault =
                "the second instance, in block " + std::to_string(block) + ", " + second.fault();
            return false;
        }
        return true;
    };
    const Life interleaved = live(checked, context, plugin, false, stepSecond);
    if (!interleaved.recording) {
        return "interleaved with a second instance, " +
               (secondFault.empty() ? interleaved.fault : secondFault);
    }
    const std::int64_t shared = firstDifference(*alone.recording, *interleaved.recording);
    if (shared >= 0) {
        return "run interleaved with a second instance fed other noise, the output differs "
               "from the same instance run alone from sample " +
               std::to_string(shared) + ": the instances share state";
    }
    const std::int64_t moved = firstDifference(*alone.recording, *swapped.recording);
    if (moved >= 0) {
        return "with new buffers every " + std::to_string(kBlocksBetweenNewBuffers) +
               " blocks, the output differs from the run with the same buffers from sample " +
               std::to_string(moved);
    }
    return {};
}

} // namespace

CheckResult checkLongLife(const CheckContext& context) {
    CheckedModule checked(context);
    std::string notes;
    std::string ranLong;
    for (const PluginDescription& plugin : checked.plugins()) {
        const std::string problem = judge(checked, context, plugin, notes);
        if (!problem.empty()) {
            return {Verdict::Fail, "\"" + plugin.id + "\": " + problem};
        }
        const LongRunOutcome longRun = runLong(checked, context, plugin);
        if (!longRun.problem.empty()) {
            return {Verdict::Fail,
                    "\"" + plugin.id + "\": run long on steady noise: " + longRun.problem};
        }
        ranLong += (ranLong.empty() ? "" : "; ") + describeLongRun(longRun);
    }
    if (!notes.empty()) {
        notes.resize(notes.size() - 2);
        return {Verdict::Note, notes};
    }
    return {Verdict::Pass,
            std::to_string(kLifeBlocks) + " blocks of " + std::to_string(kLifeBlock) +
                " samples (five seconds at 48 kHz) with value changes: the same "
                "output alone, beside a second instance, and with new buffers "
                "every " +
                std::to_string(kBlocksBetweenNewBuffers) + " blocks; then a long run of " +
                ranLong + " without a fault, non-finite output or a runaway peak",
            {{"blocks", kLifeBlocks},
             {"block_samples", kLifeBlock},
             {"new_buffers_every", kBlocksBetweenNewBuffers}}};
}

} // namespace qxhost::validate
