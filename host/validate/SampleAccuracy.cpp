// sample-accuracy: a value change takes effect at its sample. The output before it must not
// depend on it; and a plugin shown to give the same output however its input is cut into
// blocks must give the same output whether the change comes at a block start or inside one.

#include "validate/ControlValues.h"
#include "validate/ScriptedChecks.h"
#include "validate/ScriptedRun.h"

#include <optional>
#include <random>

namespace qxhost::validate {

namespace {

constexpr std::int32_t kRunSamples = 4000;
constexpr std::int32_t kLongestBlock = 512;
constexpr std::int32_t kShortCut = 64;
// 1500 is a block start when cut in blocks of 100, and 28 samples into a block of 64.
constexpr std::int32_t kEvenCut = 100;
constexpr std::int32_t kChangeAt = 1500;

struct Change {
    const PinDescription* pin;
    ControlValue value;
};

std::vector<std::int32_t> evenCut(std::int32_t length) {
    return std::vector<std::int32_t>(static_cast<std::size_t>(kRunSamples / length), length);
}

std::vector<std::int32_t> randomCut(std::uint64_t seed) {
    std::mt19937_64 random(seed);
    std::vector<std::int32_t> lengths;
    for (std::int32_t done = 0; done < kRunSamples;) {
        const std::int32_t length =
            std::min(std::uniform_int_distribution<std::int32_t>(1, kLongestBlock)(random),
                     kRunSamples - done);
        lengths.push_back(length);
        done += length;
    }
    return lengths;
}

// The outputs of a fresh instance over the cut, the change at kChangeAt when there is one;
// nothing when the plugin faulted (the fault is then in fault).
std::optional<Recording> runCut(CheckedModule& checked, const CheckContext& context,
                                const PluginDescription& plugin,
                                const std::vector<std::int32_t>& lengths,
                                const std::optional<Change>& change, std::string& fault) {
    // The module loaded afresh, so that what an earlier run left in its static memory does
    // not pass for a difference of this one.
    checked.reload();
    ScriptedRun run(checked, plugin, context.seed, kLongestBlock);
    run.record();
    // The start and the first values in a block of no samples, so that even a plugin that
    // takes values late has them before the first sample: the runs differ in the cut alone.
    EventList first = ordinaryStart(plugin);
    if (!run.block(first, 0)) {
        fault = run.fault();
        return std::nullopt;
    }
    std::int32_t start = 0;
    for (const std::int32_t length : lengths) {
        EventList events;
        if (change && kChangeAt >= start && kChangeAt < start + length) {
            events.addPinValue(kChangeAt - start, change->pin->id, change->value.bytes);
        }
        if (!run.block(events, length)) {
            fault = run.fault();
            return std::nullopt;
        }
        start += length;
    }
    return run.recorded();
}

} // namespace

CheckResult checkSampleAccuracy(const CheckContext& context) {
    CheckedModule checked(context);
    std::string notes;
    std::size_t changes = 0;
    for (const PluginDescription& plugin : checked.plugins()) {
        std::string fault;
        const auto once = runCut(checked, context, plugin, evenCut(kShortCut), {}, fault);
        const auto twice = runCut(checked, context, plugin, evenCut(kShortCut), {}, fault);
        const auto other = runCut(checked, context, plugin, evenCut(kEvenCut), {}, fault);
        const auto random = runCut(checked, context, plugin, randomCut(context.seed), {}, fault);
        if (!once || !twice || !other || !random) {
            return {Verdict::Fail, "\"" + plugin.id + "\": " + fault};
        }
        if (firstDifference(*once, *twice, kRunSamples) < kRunSamples) {
            notes += "\"" + plugin.id +
                     "\" differs from itself run twice on the same input, so "
                     "its sample accuracy cannot be judged; ";
            continue;
        }
        const bool cutFree = firstDifference(*once, *other, kRunSamples) == kRunSamples &&
                             firstDifference(*once, *random, kRunSamples) == kRunSamples;
        if (!cutFree) {
            notes += "\"" + plugin.id +
                     "\" gives other output when its input is cut into other "
                     "blocks (work done a block at a time), so only causality is judged; ";
        }
        for (const PinDescription* pin : controlInputs(plugin)) {
            const Change change{pin, otherValue(*pin)};
            const std::string what = "\"" + plugin.id + "\": \"" + pin->name +
                                     "\" = " + change.value.text + " at sample " +
                                     std::to_string(kChangeAt);
            const auto inside = runCut(checked, context, plugin, evenCut(kShortCut), change, fault);
            const auto atStart = runCut(checked, context, plugin, evenCut(kEvenCut), change, fault);
            if (!inside || !atStart) {
                return {Verdict::Fail, what + ": " + fault};
            }
            ++changes;
            const std::int32_t early = firstDifference(*once, *inside, kChangeAt);
            if (early < kChangeAt) {
                return {Verdict::Fail, what +
                                           " (28 samples into a block of 64) changes the "
                                           "output already at sample " +
                                           std::to_string(early) + ", before it"};
            }
            const std::int32_t apart = firstDifference(*inside, *atStart, kRunSamples);
            if (cutFree && apart < kRunSamples) {
                return {Verdict::Fail, what +
                                           " gives other output given in mid-block than at a "
                                           "block start, from sample " +
                                           std::to_string(apart)};
            }
        }
    }
    if (!notes.empty()) {
        notes.resize(notes.size() - 2);
        return {Verdict::Note, notes};
    }
    return {Verdict::Pass,
            "the same output bit for bit for every cut into blocks; " + std::to_string(changes) +
                " value change(s), each from its sample on, in mid-block as at a block start"};
}

} // namespace qxhost::validate
