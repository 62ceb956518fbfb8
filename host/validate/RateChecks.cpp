// rates: the plugin run at the rates and block sizes hosts use, told through the host's timing
// as qxhost run tells it (from before creation), and once more on one instance told of each
// change through prepare. What goes wrong there and not in the plain run, at the rate a
// plugin assumes and in blocks of 64, fails with the rate and the block named: a memory
// fault (its own heap blocks placed against a no-access page where the tool can place them),
// a write outside the block, an output left unwritten, non-finite output. The bounds of each
// range the description declares are tried at every rate too: a cutoff that is fine below
// Nyquist at 48 kHz may be above it at 44.1 kHz.

#include "description/PinValue.h"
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

// Runs samples in blocks of block, the first given the events first; the first trouble seen,
// with the sample it began at.
std::optional<Finding> runBlocks(ScriptedRun& run, EventList first, std::int32_t block,
                                 bool judgeFinite, Clock::time_point deadline,
                                 std::int32_t samples = kRunSamples) {
    EventList none;
    for (std::int32_t done = 0; done < samples && Clock::now() < deadline; done += block) {
        // Told only when there is trouble to place: blocks of one sample come by thousands.
        const auto where = [done] { return " in the block from sample " + std::to_string(done); };
        if (!run.block(done == 0 ? first : none, block)) {
            return Finding{Trouble::Fault, run.fault() + where()};
        }
        const std::string problem = run.bufferProblem();
        if (!problem.empty()) {
            return Finding{Trouble::Buffers, problem + where()};
        }
        if (judgeFinite && !run.outputFinite()) {
            return Finding{Trouble::NonFinite, "non-finite output" + where()};
        }
    }
    return std::nullopt;
}

// The instance that climbed through every rate runs on at the highest, then is told through
// prepare of the lowest and runs there: a plugin that sizes its line again but keeps its
// position from the higher rate runs past the line.
std::optional<Finding> fallRate(ScriptedRun& run, bool judgeFinite, Clock::time_point deadline) {
    if (!run.fault().empty()) {
        return std::nullopt;
    }
    std::optional<Finding> found =
        runBlocks(run, EventList{}, kLongestBlock, judgeFinite, deadline, kBeforeFallSamples);
    if (found) {
        return std::nullopt; // the highest rate's own trouble, judged there
    }
    {
        const HeapGuard guard;
        run.retime(kRates.front(), kLongestBlock);
    }
    return runBlocks(run, EventList{}, kLongestBlock, judgeFinite, deadline, kAfterFallSamples);
}

std::string rateText(double rate) {
    return std::to_string(static_cast<long long>(rate)) + " Hz";
}

// A bound that gives trouble at a rate, and its case as --case names it.
struct BoundTrouble {
    std::string text;
    std::string key;
};

// Each bound of each declared range, given from the start and held, at every rate: the first
// that gives trouble at some rate where it gives none in the plain run, named. Trouble in the
// plain run is control-values' to judge. With a case, only that bound; tried counts the bounds.
std::optional<BoundTrouble> boundsAtRates(CheckedModule& checked, const CheckContext& context,
                                          const PluginDescription& plugin, bool judgeFinite,
                                          Clock::time_point deadline, std::int32_t& runs,
                                          std::size_t& tried) {
    for (const PinDescription* pin : controlInputs(plugin)) {
        const std::vector<ControlValue> bounds = boundValues(*pin);
        for (std::size_t index = 0; index < bounds.size(); ++index) {
            const ControlValue& bound = bounds[index];
            const std::string key = std::to_string(pin->id) + ":" + std::to_string(index);
            if (!context.onlyCase.empty() && key != context.onlyCase) {
                continue;
            }
            ++tried;
            const std::string which = "with \"" + pin->name + "\" = " + bound.text +
                                      ", a bound of the range " + rangeText(*pin) +
                                      " the description gives, ";
            // Noted first, so that a hang or a crash, which leave no result, still name it.
            noteCase(key, which + "in the plain run");
            const auto plain = createRun(checked, context, plugin, kPlainBlock, 0.0);
            if (runBlocks(*plain, startWith(plugin, *pin, bound), kPlainBlock, judgeFinite,
                          deadline)) {
                continue;
            }
            for (const double rate : kRates) {
                const std::string where =
                    "at " + rateText(rate) + " in blocks of " + std::to_string(kPlainBlock);
                noteCase(key, which + where);
                const auto run = createRun(checked, context, plugin, kPlainBlock, rate);
                const std::optional<Finding> found = runBlocks(*run, startWith(plugin, *pin, bound),
                                                               kPlainBlock, judgeFinite, deadline);
                ++runs;
                if (found) {
                    return BoundTrouble{which + where + ": " + found->text, key};
                }
            }
        }
    }
    noteCase({}, {});
    return std::nullopt;
}

} // namespace

CheckResult checkRates(const CheckContext& context) {
    CheckedModule checked(context);
    // Work cut short (WorkCut.h) ends it sooner, and says so itself.
    const Clock::time_point deadline = std::min(Clock::now() + kLongestCheck, workCutAt());
    std::int32_t runs = 0;
    std::size_t bounds = 0;
    for (const PluginDescription& plugin : checked.plugins()) {
        const std::string whose = "\"" + plugin.id + "\" ";
        const bool judgeFinite = plugin.category != kDiagnosticCategory || context.strictFinite;
        if (!context.onlyCase.empty()) {
            // A case is one bound: the rest is run by the check without one.
            if (const auto trouble =
                    boundsAtRates(checked, context, plugin, judgeFinite, deadline, runs, bounds)) {
                return {Verdict::Fail, whose + trouble->text, {}, trouble->key};
            }
            continue;
        }
        // The plain run: what the other checks see. Trouble it has already is theirs to judge.
        const auto plain = createRun(checked, context, plugin, kPlainBlock, 0.0);
        const std::optional<Finding> plainTrouble =
            runBlocks(*plain, ordinaryStart(plugin), kPlainBlock, judgeFinite, deadline);
        const auto fails = [&](const std::optional<Finding>& found) {
            return found && (!plainTrouble || plainTrouble->trouble != found->trouble);
        };
        for (const double rate : kRates) {
            for (const std::int32_t block : kBlocks) {
                const auto run = createRun(checked, context, plugin, block, rate);
                const std::optional<Finding> found =
                    runBlocks(*run, ordinaryStart(plugin), block, judgeFinite, deadline);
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
                runBlocks(*changing, started ? EventList{} : ordinaryStart(plugin), kLongestBlock,
                          judgeFinite, deadline);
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
        const std::optional<Finding> fell = fallRate(*changing, judgeFinite, deadline);
        runs += 2;
        if (fails(fell)) {
            return {Verdict::Fail, whose + "fallen from " + rateText(kRates.back()) + " to " +
                                       rateText(kRates.front()) + " through prepare after " +
                                       std::to_string(kRunSamples + kBeforeFallSamples) +
                                       " samples at the higher rate, in blocks of " +
                                       std::to_string(kLongestBlock) + ": " + fell->text};
        }
        if (const auto trouble =
                boundsAtRates(checked, context, plugin, judgeFinite, deadline, runs, bounds)) {
            return {Verdict::Fail, whose + trouble->text, {}, trouble->key};
        }
        if (plainTrouble) {
            return {Verdict::Note, whose +
                                       "has trouble already at the rate it assumes in blocks "
                                       "of 64, which other checks judge: " +
                                       plainTrouble->text};
        }
    }
    if (!context.onlyCase.empty()) {
        if (bounds == 0) {
            throw SkipCheck("no case \"" + context.onlyCase +
                            "\" (a case is PIN:BOUND, the pin's id and the bound's place, the "
                            "lower first, as a failure names it)");
        }
        return {Verdict::Pass, "the bound at 44.1, 48, 96 and 192 kHz in blocks of 64: no trouble"};
    }
    const bool guarded = platform::canGuardAllocations();
    return {Verdict::Pass,
            std::to_string(runs) + " run(s) of " + std::to_string(kRunSamples) +
                " samples at 44.1, 48, 96 and 192 kHz in blocks of 1, 61, 64, 512 and " +
                std::to_string(kLongestBlock) +
                ", changed through prepare, up to the highest and down again, and each bound of a "
                "declared range at each rate" +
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
