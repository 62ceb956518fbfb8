#include "validate/ScriptedChecks.h"

#include "description/PinValue.h"
#include "validate/ControlValues.h"
#include "validate/ScriptedRun.h"

#include <array>

namespace qxhost::validate {

namespace {

constexpr std::int32_t kBlockLength = 256;
constexpr std::int32_t kMiddle = kBlockLength / 2;
constexpr std::int32_t kBlocksBefore = 2;
constexpr std::int32_t kBlocksHeld = 2;
// A quarter of a second at 48 kHz: any smoothing of the value set back has long settled.
constexpr std::int32_t kBlocksAfter = 47;
// A quarter of a second of noise, then a second of silence, at 48 kHz.
constexpr std::int32_t kNoiseBlocks = 47;
constexpr std::int32_t kSilentBlocks = 188;

struct Place {
    std::int32_t offset;
    const char* text;
};

constexpr std::array<Place, 2> kPlaces = {{{0, "at a block start"}, {kMiddle, "in mid-block"}}};

// One value given to one pin at one place, then set back: the problem, or empty.
std::string tryValue(CheckedModule& checked, const CheckContext& context,
                     const PluginDescription& plugin, const PinDescription& pin,
                     const ControlValue& value, const Place& place) {
    ScriptedRun run(checked, plugin, context.seed, kBlockLength);
    const std::string which = "\"" + pin.name + "\" = " + value.text + " " + place.text;
    EventList first = ordinaryStart(plugin);
    EventList none;
    EventList given;
    given.addPinValue(place.offset, pin.id, value.bytes);
    const ControlValue ordinary = ordinaryValue(pin);
    EventList setBack;
    setBack.addPinValue(0, pin.id, ordinary.bytes);
    const auto fault = [&run, &which](const std::string& when) {
        return "with " + which + ", " + when + ": " + run.fault();
    };
    if (!run.block(first)) {
        return fault("before it was given");
    }
    for (std::int32_t block = 1; block < kBlocksBefore; ++block) {
        if (!run.block(none)) {
            return fault("before it was given");
        }
    }
    // Output that is non-finite already before the value is output-finite's finding.
    const bool finiteBefore = run.outputFinite();
    // A value inside the range the description declares is one the plugin must handle.
    const bool judgedWhileHeld =
        finiteBefore && plugin.category != kDiagnosticCategory && insideRange(pin, value);
    if (!run.block(given)) {
        return fault("in the block it was given");
    }
    bool finiteWhileHeld = run.outputFinite();
    for (std::int32_t block = 1; block < kBlocksHeld; ++block) {
        if (!run.block(none)) {
            return fault("while it held");
        }
        finiteWhileHeld = finiteWhileHeld && run.outputFinite();
    }
    if (judgedWhileHeld && !finiteWhileHeld) {
        return "with " + which + ", inside the range " + rangeText(pin) +
               " the description gives, the output is not finite";
    }
    if (!run.block(setBack)) {
        return fault("as it was set back to " + ordinary.text);
    }
    for (std::int32_t block = 0; block < kBlocksAfter; ++block) {
        if (!run.block(none)) {
            return fault("after it was set back to " + ordinary.text);
        }
    }
    if (finiteBefore && plugin.category != kDiagnosticCategory && !run.outputFinite()) {
        return "with " + which + ", the output is still non-finite " +
               std::to_string(kBlocksAfter * kBlockLength) + " samples after the value was set " +
               "back to " + ordinary.text;
    }
    return {};
}

} // namespace

CheckResult checkControlValues(const CheckContext& context) {
    CheckedModule checked(context);
    std::size_t tried = 0;
    for (const PluginDescription& plugin : checked.plugins()) {
        for (const PinDescription* pin : controlInputs(plugin)) {
            for (const ControlValue& value : extremeValues(*pin)) {
                for (const Place& place : kPlaces) {
                    const std::string problem =
                        tryValue(checked, context, plugin, *pin, value, place);
                    ++tried;
                    if (!problem.empty()) {
                        // A plugin that faulted is left as it stopped; nothing more is tried.
                        return {Verdict::Fail, problem};
                    }
                }
            }
        }
    }
    return {Verdict::Pass, std::to_string(tried) +
                               " trials of extreme values, at a block start or in mid-block, "
                               "each then set back: no fault, and finite output once set back"};
}

// Subnormal samples cost many hosts' processors dearly on every operation, so a plugin must
// not leave its output stuck in them once the signal is gone: a second of silence after a
// quarter second of noise, and the last block must hold no subnormal sample.
CheckResult checkOutputSettles(const CheckContext& context) {
    CheckedModule checked(context);
    for (const PluginDescription& plugin : checked.plugins()) {
        ScriptedRun run(checked, plugin, context.seed, kBlockLength);
        EventList first = ordinaryStart(plugin);
        EventList none;
        bool ran = run.block(first);
        for (std::int32_t block = 1; ran && block < kNoiseBlocks; ++block) {
            ran = run.block(none);
        }
        run.silenceInputs();
        for (std::int32_t block = 0; ran && block < kSilentBlocks; ++block) {
            ran = run.block(none);
        }
        if (!ran) {
            return {Verdict::Fail, "\"" + plugin.id + "\": " + run.fault()};
        }
        const std::string subnormal = run.subnormalOutput();
        if (subnormal.empty()) {
            continue;
        }
        const std::string problem = "after " + std::to_string(kSilentBlocks * kBlockLength) +
                                    " samples of silence, the output of \"" + plugin.id +
                                    "\" is still subnormal: " + subnormal;
        return {plugin.category == kDiagnosticCategory ? Verdict::Note : Verdict::Fail, problem};
    }
    return {Verdict::Pass, "after a second of silence no output sample is subnormal"};
}

} // namespace qxhost::validate
