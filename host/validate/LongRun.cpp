// One instance fed steady noise at 192 kHz in the longest blocks for 2.4 million samples: past
// 2^31 / 1000, where a 32-bit count of samples times a thousand (milliseconds, say) turns
// negative. A fault, non-finite output, or a peak far beyond what the same noise gave in the
// first second fails; a run the machine cannot finish in time is judged on what it ran. Trouble
// within that first second is what the shorter checks see and judge: the run stops there.

#include "validate/LongRun.h"

#include "validate/ControlValues.h"
#include "validate/HeapGuard.h"
#include "validate/ScriptedRun.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>

namespace qxhost::validate {

namespace {

constexpr double kLongRate = 192000.0;
constexpr std::int32_t kLongBlock = 4096;
constexpr std::int64_t kLongSamples = 2400000;
// The first second sets the level the plugin gives on the noise.
constexpr std::int64_t kEarlySamples = 192000;
// A plugin too slow for the whole run stops here; time-soak judges its speed.
constexpr auto kLongestRun = std::chrono::seconds(2);
// Far beyond: 80 dB over the first second's peak and over +60 dBFS, which no stable plugin
// reaches on steady noise at -6 dBFS (a feedback of 0.99 gives at most 40 dB more).
constexpr float kFarBeyondEarly = 1.0e4F;
constexpr float kFarBeyondFullScale = 1.0e3F;

} // namespace

LongRunOutcome runLong(CheckedModule& checked, const CheckContext& context,
                       const PluginDescription& plugin) {
    checked.reload();
    std::unique_ptr<ScriptedRun> run;
    {
        const HeapGuard guard;
        run = std::make_unique<ScriptedRun>(checked, plugin, context.seed, kLongBlock, kLongRate);
    }
    const bool judgeOutput = plugin.category != kDiagnosticCategory || context.strictFinite;
    const auto deadline = std::chrono::steady_clock::now() + kLongestRun;
    LongRunOutcome outcome;
    float earlyPeak = 0.0F;
    EventList start = ordinaryStart(plugin);
    EventList none;
    // Told only when there is trouble to place.
    const auto where = [&outcome] {
        return "in the block from sample " + std::to_string(outcome.samples) + " at " +
               std::to_string(static_cast<std::int64_t>(kLongRate)) + " Hz in blocks of " +
               std::to_string(kLongBlock);
    };
    for (; outcome.samples < kLongSamples; outcome.samples += kLongBlock) {
        if (std::chrono::steady_clock::now() >= deadline) {
            outcome.cutShort = true;
            break;
        }
        const bool early = outcome.samples < kEarlySamples;
        if (!run->block(outcome.samples == 0 ? start : none)) {
            (early ? outcome.earlyTrouble : outcome.problem) = run->fault() + ", " + where();
            break;
        }
        if (!judgeOutput) {
            continue;
        }
        if (!run->outputFinite()) {
            (early ? outcome.earlyTrouble : outcome.problem) = "non-finite output " + where();
            break;
        }
        const float peak = run->outputPeak();
        if (early) {
            earlyPeak = std::max(earlyPeak, peak);
        } else if (peak > std::max(earlyPeak * kFarBeyondEarly, kFarBeyondFullScale)) {
            outcome.problem = "the output peaks at " + std::to_string(peak) + " " + where() +
                              ", far beyond the " + std::to_string(earlyPeak) +
                              " of its first second on the same steady noise";
            break;
        }
    }
    return outcome;
}

std::string describeLongRun(const LongRunOutcome& outcome) {
    return std::to_string(outcome.samples) + " samples at 192 kHz in blocks of " +
           std::to_string(kLongBlock) +
           (outcome.cutShort ? " (stopped short of " + std::to_string(kLongSamples) + " after " +
                                   std::to_string(kLongestRun.count()) + " s)"
            : !outcome.earlyTrouble.empty()
                ? " (stopped on trouble in its first second, which the shorter checks judge)"
                : "");
}

} // namespace qxhost::validate
