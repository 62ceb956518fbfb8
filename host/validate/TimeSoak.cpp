// time-soak: many thousands of short blocks, with value changes now and then, timed against
// the real-time budget of a block at the rate. The median decides, so that a noisy machine
// cannot fail a good plugin, when a second soak confirms it; blocks far over the budget fail
// only when they come again and again, and again in a second soak. A median confirmed over the
// budget is what lets the checks after it cut their work short (WorkCut.h). The soak holds each
// label of an enum and each bound of a range for a stretch: a setting whose median is over the
// budget fails when a second soak of it alone is over again.

#include "validate/ControlValues.h"
#include "validate/ScriptedChecks.h"
#include "validate/ScriptedRun.h"
#include "validate/WorkCut.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <utility>

namespace qxhost::validate {

namespace {

using Clock = std::chrono::steady_clock;
using Micros = std::chrono::duration<double, std::micro>;

constexpr std::int32_t kSoakBlock = 64;
constexpr double kRate = 48000.0;
constexpr double kBudgetMicros = kSoakBlock / kRate * 1e6;
constexpr std::int32_t kSoakBlocks = 20000; // 26.7 s of audio
constexpr std::int32_t kBlocksBetweenChanges = 500;
// A setting's stretch is shortened so that every setting has one within the soak's blocks, but
// never below this: enough blocks for a median.
constexpr std::int32_t kShortestStretch = 50;
// A plugin far too slow is judged on the blocks it managed in this time.
constexpr auto kLongestSoak = std::chrono::seconds(2);
// The soak that confirms a median over the budget: hundreds of blocks even of a slow plugin.
constexpr auto kLongestConfirmingSoak = std::chrono::milliseconds(500);
constexpr double kPercent = 100.0;
// Times the budget: 40 ms for a block of 64 samples, longer than a busy machine keeps a
// thread waiting more than now and then.
constexpr double kFarOver = 30.0;
constexpr std::size_t kRepeatedFarOver = 3;

// What the soak holds for a stretch of blocks: every pin at its ordinary value, or all but one.
// A plugin may be fast at its defaults and too slow at one choice of an enum or at the end of
// a range, so each label and each bound gets a stretch of its own.
struct Setting {
    const PinDescription* pin = nullptr; // none: every pin at its ordinary value
    ControlValue value;
    std::string text;
    std::string key; // as --case names it: the setting's place in the plugin's list
};

std::vector<Setting> settingsOf(const PluginDescription& plugin) {
    std::vector<Setting> settings = {{nullptr, {}, "every pin at its ordinary value", "0"}};
    for (const PinDescription* pin : controlInputs(plugin)) {
        std::vector<ControlValue> values = labelValues(*pin);
        for (ControlValue& bound : boundValues(*pin)) {
            values.push_back(std::move(bound));
        }
        values.push_back(otherValue(*pin));
        for (ControlValue& value : values) {
            const bool known = std::any_of(settings.begin(), settings.end(), [&](const Setting& s) {
                return s.pin == pin && s.value.bytes == value.bytes;
            });
            if (!known && value.bytes != ordinaryValue(*pin).bytes) {
                std::string text = "\"" + pin->name + "\" = " + value.text;
                settings.push_back(
                    {pin, std::move(value), std::move(text), std::to_string(settings.size())});
            }
        }
    }
    return settings;
}

struct Soak {
    std::vector<double> micros;       // every block's
    std::vector<double> afterChanges; // the blocks right after a value change
    std::vector<std::vector<double>> bySetting;
    std::vector<Setting> settings;
    double worst = 0.0;
    std::size_t worstBlock = 0;
    std::size_t farOver = 0;
    std::string fault;
    std::string faultCase; // the key of the setting it came in
};

double median(std::vector<double> values) {
    if (values.empty()) {
        return 0.0;
    }
    const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    return *middle;
}

// A hang or a crash in a setting's stretch, which leaves no result, still names it; one at the
// ordinary values is a hang in ordinary processing, which the tool names itself.
void noteSetting(const Setting& setting) {
    if (setting.pin == nullptr) {
        noteCase({}, {});
    } else {
        noteCase(setting.key, "with " + setting.text);
    }
}

// The setting whose blocks have the highest median.
std::size_t slowest(const Soak& result) {
    std::size_t found = 0;
    for (std::size_t at = 1; at < result.bySetting.size(); ++at) {
        if (median(result.bySetting[at]) > median(result.bySetting[found])) {
            found = at;
        }
    }
    return found;
}

// Up to most blocks in at most longest, the settings in turn, each for kBlocksBetweenChanges
// blocks (fewer when so many settings would not all fit in most) or its share of longest,
// whichever ends first, so that every setting is measured even for a plugin slower than real
// time.
Soak soak(CheckedModule& checked, const CheckContext& context, const PluginDescription& plugin,
          std::vector<Setting> settings, std::int32_t most, Clock::duration longest) {
    Soak result;
    result.settings = std::move(settings);
    result.bySetting.resize(result.settings.size());
    const auto count = static_cast<std::int32_t>(result.settings.size());
    const auto stretchLongest = longest / static_cast<std::int64_t>(count);
    const std::int32_t stretchMost =
        std::max(kShortestStretch, std::min(kBlocksBetweenChanges, most / count));
    ScriptedRun run(checked, plugin, context.seed, kSoakBlock);
    const auto started = Clock::now();
    auto stretchStarted = started;
    std::int32_t stretchBlocks = 0;
    std::size_t current = 0;
    noteSetting(result.settings[0]);
    for (std::int32_t block = 0; block < most; ++block) {
        const Setting& held = result.settings[current];
        EventList events = block == 0
                               ? (held.pin == nullptr ? ordinaryStart(plugin)
                                                      : startWith(plugin, *held.pin, held.value))
                               : EventList{};
        const auto now = Clock::now();
        const bool change = block > 0 && result.settings.size() > 1 &&
                            (stretchBlocks >= stretchMost || now - stretchStarted > stretchLongest);
        if (change) {
            // The pin held so far set back, the next setting's given.
            const std::size_t next = (current + 1) % result.settings.size();
            const Setting& coming = result.settings[next];
            if (held.pin != nullptr && held.pin != coming.pin) {
                events.addPinValue(0, held.pin->id, ordinaryValue(*held.pin).bytes);
            }
            if (coming.pin != nullptr) {
                events.addPinValue(0, coming.pin->id, coming.value.bytes);
            } else if (held.pin != nullptr) {
                events.addPinValue(0, held.pin->id, ordinaryValue(*held.pin).bytes);
            }
            current = next;
            noteSetting(coming);
            stretchStarted = now;
            stretchBlocks = 0;
        }
        if (!run.block(events)) {
            const Setting& at = result.settings[current];
            result.fault = (at.pin == nullptr ? "" : "with " + at.text + ": ") + run.fault();
            result.faultCase = at.key;
            return result;
        }
        const double micros = Micros(run.lastCall()).count();
        result.micros.push_back(micros);
        result.bySetting[current].push_back(micros);
        ++stretchBlocks;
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

std::string percentOfBudget(double medianMicros) {
    char text[32];
    std::snprintf(text, sizeof text, "%.0f %%", kPercent * medianMicros / kBudgetMicros);
    return text;
}

std::string percentOfBudget(const Soak& result) {
    return percentOfBudget(median(result.micros));
}

// A setting's own figures: "with ...: median ... over N blocks".
std::string settingFigures(const Soak& result, std::size_t setting) {
    const std::vector<double>& micros = result.bySetting[setting];
    return "with " + result.settings[setting].text + ": median " + microsText(median(micros)) +
           " over " + std::to_string(micros.size()) + " blocks";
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
    text += ", " + std::to_string(result.farOver) + " block(s) over " +
            std::to_string(static_cast<int>(kFarOver)) + " times the budget";
    if (result.settings.size() > 1) {
        text += "; the slowest of " + std::to_string(result.settings.size()) + " settings " +
                settingFigures(result, slowest(result));
    }
    return text;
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
    figures.push_back({prefix + "settings", static_cast<double>(result.settings.size())});
    figures.push_back(
        {prefix + "slowest_setting_median_us", median(result.bySetting[slowest(result)])});
}

} // namespace

CheckResult checkTimeSoak(const CheckContext& context) {
    CheckedModule checked(context);
    std::string shown;
    // Of the first plugin, for the report: a check of each plugin sees only one.
    std::vector<Figure> figured;
    for (const PluginDescription& plugin : checked.plugins()) {
        const std::string whose = checked.plugins().size() > 1 ? "\"" + plugin.id + "\": " : "";
        std::vector<Setting> settings = settingsOf(plugin);
        if (!context.onlyCase.empty()) {
            // The one setting, soaked alone.
            std::erase_if(settings,
                          [&](const Setting& setting) { return setting.key != context.onlyCase; });
            if (settings.empty()) {
                throw SkipCheck("no case \"" + context.onlyCase +
                                "\" (a case is the number of a setting, as a failure names it)");
            }
        }
        const Soak first = soak(checked, context, plugin, settings, kSoakBlocks, kLongestSoak);
        if (!first.fault.empty()) {
            return {Verdict::Fail, whose + first.fault, {}, first.faultCase};
        }
        if (figured.empty()) {
            addFigures(first, "", figured);
        }
        if (median(first.micros) > kBudgetMicros) {
            // A second soak confirms it, so that a busy moment of the machine fails nothing.
            const Soak second =
                soak(checked, context, plugin, settings, kSoakBlocks, kLongestConfirmingSoak);
            if (!second.fault.empty()) {
                return {Verdict::Fail, whose + second.fault, {}, second.faultCase};
            }
            if (median(second.micros) > kBudgetMicros) {
                noteOverBudget("time-soak found the median block at " + percentOfBudget(first) +
                               " and " + percentOfBudget(second) +
                               " of its real-time budget in two soaks");
                addFigures(second, "second_", figured);
                return {Verdict::Fail,
                        whose + "the median block is over the real-time budget: " + figures(first) +
                            "; again in a second soak: " + figures(second),
                        figured, context.onlyCase};
            }
            shown += (shown.empty() ? "" : "; ") + whose +
                     "the median block over the budget in a first soak, within it in a second "
                     "(a busy machine): " +
                     figures(first) + "; then " + figures(second);
            continue;
        }
        // A setting over the budget fails only when a soak of it alone, on a fresh instance,
        // is over again: a busy stretch of the machine cannot fail a good plugin.
        const std::size_t worst = slowest(first);
        if (median(first.bySetting[worst]) > kBudgetMicros) {
            const Soak again =
                soak(checked, context, plugin, {first.settings[worst]}, kBlocksBetweenChanges,
                     Clock::duration(kLongestSoak) / static_cast<std::int64_t>(settings.size()));
            if (!again.fault.empty()) {
                return {Verdict::Fail, whose + again.fault, figured, again.faultCase};
            }
            if (median(again.micros) > kBudgetMicros) {
                // Every later check would meet the setting in its random values and run over
                // real time there, until its limit reads as a hang: their work is cut as for a
                // plugin slow everywhere.
                noteOverBudget("time-soak found the median block with " +
                               first.settings[worst].text + " at " +
                               percentOfBudget(median(first.bySetting[worst])) + " and " +
                               percentOfBudget(again) + " of its real-time budget in two soaks");
                figured.push_back({"again_median_us", median(again.micros)});
                return {Verdict::Fail,
                        whose + "with " + first.settings[worst].text +
                            " the median block is over the real-time budget of " +
                            microsText(kBudgetMicros) +
                            ", in two soaks: " + settingFigures(first, worst) + ", then alone " +
                            settingFigures(again, 0) + "; " + figures(first),
                        figured, first.settings[worst].key};
            }
        }
        if (first.farOver >= kRepeatedFarOver) {
            const Soak second = soak(checked, context, plugin, settings, kSoakBlocks, kLongestSoak);
            if (second.farOver >= kRepeatedFarOver) {
                addFigures(second, "second_", figured);
                return {Verdict::Fail,
                        whose +
                            "blocks far over the real-time budget again and again, in two "
                            "soaks: " +
                            figures(first) + "; then " + figures(second),
                        figured, context.onlyCase};
            }
        }
        shown += (shown.empty() ? "" : "; ") + whose + figures(first);
    }
    noteCase({}, {});
    return {Verdict::Pass, shown, figured};
}

} // namespace qxhost::validate
