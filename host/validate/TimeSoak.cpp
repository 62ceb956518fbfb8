// time-soak: many thousands of short blocks, with value changes now and then, timed against
// the real-time budget of a block at the rate. The median decides, so that a noisy machine
// cannot fail a good plugin, when a second soak confirms it; blocks far over the budget fail
// only when they come again and again, and again in a second soak. A median confirmed over the
// budget is what lets the checks after it cut their work short (WorkCut.h).

#include "validate/ControlValues.h"
#include "validate/ScriptedChecks.h"
#include "validate/ScriptedRun.h"
#include "validate/WorkCut.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

namespace qxhost::validate {

namespace {

using Clock = std::chrono::steady_clock;
using Micros = std::chrono::duration<double, std::micro>;

constexpr std::int32_t kSoakBlock = 64;
constexpr double kRate = 48000.0;
constexpr double kBudgetMicros = kSoakBlock / kRate * 1e6;
constexpr std::int32_t kSoakBlocks = 20000; // 26.7 s of audio
constexpr std::int32_t kBlocksBetweenChanges = 500;
// A plugin far too slow is judged on the blocks it managed in this time.
constexpr auto kLongestSoak = std::chrono::seconds(2);
// The soak that confirms a median over the budget: hundreds of blocks even of a slow plugin.
constexpr auto kLongestConfirmingSoak = std::chrono::milliseconds(500);
constexpr double kPercent = 100.0;
// Times the budget: 40 ms for a block of 64 samples, longer than a busy machine keeps a
// thread waiting more than now and then.
constexpr double kFarOver = 30.0;
constexpr std::size_t kRepeatedFarOver = 3;

struct Soak {
    std::vector<double> micros;       // every block's
    std::vector<double> afterChanges; // the blocks right after a value change
    double worst = 0.0;
    std::size_t worstBlock = 0;
    std::size_t farOver = 0;
    std::string fault;
};

double median(std::vector<double> values) {
    if (values.empty()) {
        return 0.0;
    }
    const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    return *middle;
}

Soak soak(CheckedModule& checked, const CheckContext& context, const PluginDescription& plugin,
          std::chrono::milliseconds longest = kLongestSoak) {
    Soak result;
    ScriptedRun run(checked, plugin, context.seed, kSoakBlock);
    const std::vector<const PinDescription*> pins = controlInputs(plugin);
    const auto started = Clock::now();
    std::size_t changes = 0;
    for (std::int32_t block = 0; block < kSoakBlocks; ++block) {
        EventList events = block == 0 ? ordinaryStart(plugin) : EventList{};
        const bool change = block > 0 && block % kBlocksBetweenChanges == 0 && !pins.empty();
        if (change) {
            // Each pin in turn, between its ordinary value and another.
            const PinDescription& pin = *pins[changes % pins.size()];
            const bool other = (changes / pins.size()) % 2 == 0;
            events.addPinValue(0, pin.id, (other ? otherValue(pin) : ordinaryValue(pin)).bytes);
            ++changes;
        }
        if (!run.block(events)) {
            result.fault = run.fault();
            return result;
        }
        const double micros = Micros(run.lastCall()).count();
        result.micros.push_back(micros);
        if (change) {
            result.afterChanges.push_back(micros);
        }
        if (micros > result.worst) {
            result.worst = micros;
            result.worstBlock = static_cast<std::size_t>(block);
        }
        result.farOver += micros > kFarOver * kBudgetMicros ? 1 : 0;
        if (Clock::now() - started > longest) {
            break;
        }
    }
    return result;
}

std::string microsText(double micros) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f us", micros);
    return text;
}

std::string percentOfBudget(const Soak& result) {
    char text[32];
    std::snprintf(text, sizeof text, "%.0f %%", kPercent * median(result.micros) / kBudgetMicros);
    return text;
}

std::string figures(const Soak& result) {
    std::string text = std::to_string(result.micros.size()) + " blocks of " +
                       std::to_string(kSoakBlock) + " samples against a budget of " +
                       microsText(kBudgetMicros) + " at 48 kHz: median " +
                       microsText(median(result.micros)) + ", worst " + microsText(result.worst) +
                       " (block " + std::to_string(result.worstBlock) + ")";
    if (!result.afterChanges.empty()) {
        text += ", right after value changes median " + microsText(median(result.afterChanges));
    }
    return text + ", " + std::to_string(result.farOver) + " block(s) over " +
           std::to_string(static_cast<int>(kFarOver)) + " times the budget";
}

// The figures the text shows, by name, prefixed for a soak other than the first.
void addFigures(const Soak& result, const std::string& prefix, std::vector<Figure>& figures) {
    figures.push_back({prefix + "blocks", static_cast<double>(result.micros.size())});
    figures.push_back({prefix + "block_samples", static_cast<double>(kSoakBlock)});
    figures.push_back({prefix + "budget_us", kBudgetMicros});
    figures.push_back({prefix + "median_us", median(result.micros)});
    figures.push_back({prefix + "worst_us", result.worst});
    figures.push_back({prefix + "worst_block", static_cast<double>(result.worstBlock)});
    if (!result.afterChanges.empty()) {
        figures.push_back({prefix + "median_after_changes_us", median(result.afterChanges)});
    }
    figures.push_back({prefix + "far_over_blocks", static_cast<double>(result.farOver)});
}

} // namespace

CheckResult checkTimeSoak(const CheckContext& context) {
    CheckedModule checked(context);
    std::string shown;
    // Of the first plugin, for the report: a check of each plugin sees only one.
    std::vector<Figure> figured;
    for (const PluginDescription& plugin : checked.plugins()) {
        const std::string whose = checked.plugins().size() > 1 ? "\"" + plugin.id + "\": " : "";
        const Soak first = soak(checked, context, plugin);
        if (!first.fault.empty()) {
            return {Verdict::Fail, whose + first.fault};
        }
        if (figured.empty()) {
            addFigures(first, "", figured);
        }
        if (median(first.micros) > kBudgetMicros) {
            // A second soak confirms it, so that a busy moment of the machine fails nothing.
            const Soak second = soak(checked, context, plugin, kLongestConfirmingSoak);
            if (!second.fault.empty()) {
                return {Verdict::Fail, whose + second.fault};
            }
            if (median(second.micros) > kBudgetMicros) {
                noteOverBudget("time-soak found the median block at " + percentOfBudget(first) +
                               " and " + percentOfBudget(second) +
                               " of its real-time budget in two soaks");
                addFigures(second, "second_", figured);
                return {Verdict::Fail,
                        whose + "the median block is over the real-time budget: " + figures(first) +
                            "; again in a second soak: " + figures(second),
                        figured};
            }
            shown += (shown.empty() ? "" : "; ") + whose +
                     "the median block over the budget in a first soak, within it in a second "
                     "(a busy machine): " +
                     figures(first) + "; then " + figures(second);
            continue;
        }
        if (first.farOver >= kRepeatedFarOver) {
            const Soak second = soak(checked, context, plugin);
            if (second.farOver >= kRepeatedFarOver) {
                addFigures(second, "second_", figured);
                return {Verdict::Fail,
                        whose +
                            "blocks far over the real-time budget again and again, in two "
                            "soaks: " +
                            figures(first) + "; then " + figures(second),
                        figured};
            }
        }
        shown += (shown.empty() ? "" : "; ") + whose + figures(first);
    }
    return {Verdict::Pass, shown, figured};
}

} // namespace qxhost::validate
