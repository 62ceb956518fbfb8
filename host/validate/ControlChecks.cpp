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
    const char* key; // as --case names it
};

constexpr std::array<Place, 2> kPlaces = {
    {{0, "at a block start", "start"}, {kMiddle, "in mid-block", "mid"}}};

// The case as --case names it: the pin's id, the value's place in the pin's list, the place
// in the block.
std::string caseKey(const PinDescription& pin, std::size_t value, const Place& place) {
    return std::to_string(pin.id) + ":" + std::to_string(value) + ":" + place.key;
}

// One value given to one pin at one place, then set back: the problem, or empty. Each step is
// noted first, so that a crash or a hang in it names the value and the step.
std::string tryValue(CheckedModule& checked, const CheckContext& context,
                     const PluginDescription& plugin, const PinDescription& pin,
                     const ControlValue& value, const Place& place, const std::string& key) {
    ScriptedRun run(checked, plugin, context.seed, kBlockLength);
    const std::string which = "with \"" + pin.name + "\" = " + value.text + " " + place.text;
    EventList first = ordinaryStart(plugin);
    EventList none;
    EventList given;
    given.addPinValue(place.offset, pin.id, value.bytes);
    const ControlValue ordinary = ordinaryValue(pin);
    EventList setBack;
    setBack.addPinValue(0, pin.id, ordinary.bytes);
    std::string step;
    // The block run as the step says; false when the plugin faulted in it.
    const auto runBlock = [&](EventList& events, const std::string& when) {
        step = which + ", " + when;
        noteCase(key, step);
        return run.block(events);
    };
    const auto fault = [&run, &step]() { return step + ": " + run.fault(); };
    if (!runBlock(first, "before it was given")) {
        return fault();
    }
    for (std::int32_t block = 1; block < kBlocksBefore; ++block) {
        if (!runBlock(none, "before it was given")) {
            return fault();
        }
    }
    // Output that is non-finite already before the value is output-finite's finding.
    const bool finiteBefore = run.outputFinite();
    // A value inside the range the description declares is one the plugin must handle.
    const bool judgedWhileHeld =
        finiteBefore && plugin.category != kDiagnosticCategory && insideRange(pin, value);
    if (!runBlock(given, "in the block it was given")) {
        return fault();
    }
    bool finiteWhileHeld = run.outputFinite();
    for (std::int32_t block = 1; block < kBlocksHeld; ++block) {
        if (!runBlock(none, "while it held")) {
            return fault();
        }
        finiteWhileHeld = finiteWhileHeld && run.outputFinite();
    }
    if (judgedWhileHeld && !finiteWhileHeld) {
        return which + ", inside the range " + rangeText(pin) +
               " the description gives, the output is not finite";
    }
    if (!runBlock(setBack, "as it was set back to " + ordinary.text)) {
        return fault();
    }
    for (std::int32_t block = 0; block < kBlocksAfter; ++block) {
        if (!runBlock(none, "after it was set back to " + ordinary.text)) {
            return fault();
        }
    }
    // What the plugin does once it is destroyed belongs to no step of the value's.
    step = which + ", as the plugin was destroyed";
    noteCase(key, step);
    if (finiteBefore && plugin.category != kDiagnosticCategory && !run.outputFinite()) {
        return which + ", the output is still non-finite " +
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
            const std::vector<ControlValue> values = extremeValues(*pin);
            for (std::size_t value = 0; value < values.size(); ++value) {
                for (const Place& place : kPlaces) {
                    const std::string key = caseKey(*pin, value, place);
                    if (!context.onlyCase.empty() && key != context.onlyCase) {
                        continue;
                    }
                    const std::string problem =
                        tryValue(checked, context, plugin, *pin, values[value], place, key);
                    noteCase({}, {});
                    ++tried;
                    if (!problem.empty()) {
                        // A plugin that faulted is left as it stopped; nothing more is tried.
                        return {
                            Verdict::Fail, problem, {{"trials", static_cast<double>(tried)}}, key};
                    }
                }
            }
        }
    }
    if (tried == 0 && !context.onlyCase.empty()) {
        throw SkipCheck("no case \"" + context.onlyCase +
                        "\" (a case is PIN:VALUE:start or PIN:VALUE:mid, as a failure names it)");
    }
    return {Verdict::Pass,
            std::to_string(tried) +
                " trials of extreme values, at a block start or in mid-block, each then set "
                "back: no fault, and finite output once set back",
            {{"trials", static_cast<double>(tried)}}};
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
