// rates: the plugin run at the rates and block sizes hosts use, told through the host's timing
// as qxhost run tells it (from before creation), and once more on one instance told of each
// change through prepare. What goes wrong there and not in the plain run, at the rate a
// plugin assumes and in blocks of 64, fails with the rate and the block named: a memory
// fault (its own heap blocks placed against a no-access page where the tool can place them),
// a write outside the block, an output left unwritten, non-finite output.

#include "output/SamplePatterns.h"
#include "platform/Platform.h"
#include "validate/ControlValues.h"
#include "validate/HeapGuard.h"
#include "validate/RunConditionChecks.h"
#include "validate/ScriptedRun.h"
#include "validate/WorkCut.h"

#include <array>
#include <chrono>
#include <memory>
#include <optional>

namespace qxhost::validate {

namespace {

constexpr std::array<double, 4> kRates = {44100.0, 48000.0, 96000.0, 192000.0};
// One sample, a prime, the common powers of two, and the longest block announced.
constexpr std::int32_t kLongestBlock = 4096;
constexpr std::array<std::int32_t, 5> kBlocks = {1, 61, 64, 512, kLongestBlock};
constexpr std::int32_t kPlainBlock = 64;
// Three of the longest blocks: 64 ms at 192 kHz, past a line sized for half the rate.
constexpr std::int32_t kRunSamples = 3 * kLongestBlock;
// When the rate falls: a quarter of a second more at the highest rate first, so that a position
// kept from there lies far past a line sized again for the lowest, then a second at the lowest,
// for such a position to run on past what the line was at the highest.
constexpr std::int32_t kBeforeFallSamples = 48000;
constexpr std::int32_t kAfterFallSamples = 44100;
// A plugin too slow for thousands of blocks of one sample is judged on the runs it managed in
// this time (time-soak judges its speed).
constexpr auto kLongestCheck = std::chrono::seconds(4);
using Clock = std::chrono::steady_clock;

enum class Trouble { Fault, Buffers, NonFinite };

struct Finding {
    Trouble trouble = Trouble::Fault;
    std::string text;
};

std::unique_ptr<ScriptedRun> createRun(CheckedModule& checked, const CheckContext& context,
                                       const PluginDescription& plugin, std::int32_t blockLength,
                                       double sampleRate) {
    const HeapGuard guard;
    auto run =
        std::make_unique<ScriptedRun>(checked, plugin, context.seed, blockLength, sampleRate);
    run->judgeOnWhatRuns();
    return run;
}

// Runs kRunSamples in blocks of block; the first trouble seen, with the sample it began at.
std::optional<Finding> runBlocks(ScriptedRun& run, const PluginDescription& plugin,
                                 std::int32_t block, bool start, bool judgeFinite,
                                 Clock::time_point deadline, std::int32_t samples = kRunSamples) {
    EventList none;
    for (std::int32_t done = 0; done < samples && Clock::now() < deadline; done += block) {
        EventList first = start && done == 0 ? ordinaryStart(plugin) : EventList{};
        const std::string where = " in the block from sample " + std::to_string(done);
        if (!run.block(done == 0 ? first : none, block)) {
            return Finding{Trouble::Fault, run.fault() + where};
        }
        const std::string problem = run.bufferProblem();
        if (!problem.empty()) {
            return Finding{Trouble::Buffers, problem + where};
        }
        if (judgeFinite && !run.outputFinite()) {
            return Finding{Trouble::NonFinite, "non-finite output" + where};
        }
    }
    return std::nullopt;
}

// The instance that climbed through every rate runs on at the highest, then is told through
// prepare of the lowest and runs there: a plugin that sizes its line again but keeps its
// position from the higher rate runs past the line.
std::optional<Finding> fallRate(ScriptedRun& run, const PluginDescription& plugin, bool judgeFinite,
                                Clock::time_point deadline) {
    if (!run.fault().empty()) {
        return std::nullopt;
    }
    std::optional<Finding> found =
        runBlocks(run, plugin, kLongestBlock, false, judgeFinite, deadline, kBeforeFallSamples);
    if (found) {
        return std::nullopt; // the highest rate's own trouble, judged there
    }
    {
        const HeapGuard guard;
        run.retime(kRates.front(), kLongestBlock);
    }
    return runBlocks(run, plugin, kLongestBlock, false, judgeFinite, deadline, kAfterFallSamples);
}

std::string rateText(double rate) {
    return std::to_string(static_cast<long long>(rate)) + " Hz";
}

} // namespace

CheckResult checkRates(const CheckContext& context) {
    CheckedModule checked(context);
    // Work cut short (WorkCut.h) ends it sooner, and says so itself.
    const Clock::time_point deadline = std::min(Clock::now() + kLongestCheck, workCutAt());
    std::int32_t runs = 0;
    for (const PluginDescription& plugin : checked.plugins()) {
        const std::string whose = "\"" + plugin.id + "\" ";
        const bool judgeFinite = plugin.category != kDiagnosticCategory || context.strictFinite;
        // The plain run: what the other checks see. Trouble it has already is theirs to judge.
        const auto plain = createRun(checked, context, plugin, kPlainBlock, 0.0);
        const std::optional<Finding> plainTrouble =
            runBlocks(*plain, plugin, kPlainBlock, true, judgeFinite, deadline);
        const auto fails = [&](const std::optional<Finding>& found) {
            return found && (!plainTrouble || plainTrouble->trouble != found->trouble);
        };
        for (const double rate : kRates) {
            for (const std::int32_t block : kBlocks) {
                const auto run = createRun(checked, context, plugin, block, rate);
                const std::optional<Finding> found =
                    runBlocks(*run, plugin, block, true, judgeFinite, deadline);
                ++runs;
                if (fails(found)) {
                    return {Verdict::Fail, whose + "at " + rateText(rate) + " in blocks of " +
                                               std::to_string(block) +
                                               " (the longest block announced): " + found->text};
                }
            }
        }
        // One instance told of every change through prepare, as a host that changes its rate.
        const auto changing = createRun(checked, context, plugin, kLongestBlock, kRates[1]);
        bool started = false;
        for (const double rate : kRates) {
            {
                const HeapGuard guard;
                changing->retime(rate, kLongestBlock);
            }
            const std::optional<Finding> found =
                runBlocks(*changing, plugin, kLongestBlock, !started, judgeFinite, deadline);
            started = true;
            ++runs;
            if (fails(found)) {
                return {Verdict::Fail, whose + "changed to " + rateText(rate) +
                                           " through prepare, in blocks of " +
                                           std::to_string(kLongestBlock) + ": " + found->text};
            }
            if (found) {
                break; // the plugin is abandoned after a fault
            }
        }
        const std::optional<Finding> fell = fallRate(*changing, plugin, judgeFinite, deadline);
        runs += 2;
        if (fails(fell)) {
            return {Verdict::Fail, whose + "fallen from " + rateText(kRates.back()) + " to " +
                                       rateText(kRates.front()) + " through prepare after " +
                                       std::to_string(kRunSamples + kBeforeFallSamples) +
                                       " samples at the higher rate, in blocks of " +
                                       std::to_string(kLongestBlock) + ": " + fell->text};
        }
        if (plainTrouble) {
            return {Verdict::Note, whose +
                                       "has trouble already at the rate it assumes in blocks "
                                       "of 64, which other checks judge: " +
                                       plainTrouble->text};
        }
    }
    const bool guarded = platform::canGuardAllocations();
    return {Verdict::Pass,
            std::to_string(runs) + " run(s) of " + std::to_string(kRunSamples) +
                " samples at 44.1, 48, 96 and 192 kHz in blocks of 1, 61, 64, 512 and " +
                std::to_string(kLongestBlock) +
                ", and changed through prepare, up to the highest and down again" +
                (guarded ? "" : "; heap blocks not guarded in this build") +
                (Clock::now() < deadline || workCutDue()
                     ? ""
                     : "; cut short after 4 s, judged on the blocks run"),
            {{"runs", static_cast<double>(runs)},
             {"run_samples", kRunSamples},
             {"rates", kRates.size()},
             {"block_lengths", kBlocks.size()},
             {"cut_short", Clock::now() < deadline ? 0.0 : 1.0}}};
}

} // namespace qxhost::validate
