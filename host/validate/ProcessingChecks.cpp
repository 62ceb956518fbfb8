/*
 * Runs a module's plugins over random blocks and judges what they do to memory, to the host and to
 * the samples. A check picks ProcessingOptions, hands them with a CheckedModule to runProcessing,
 * and turns one part of the ProcessingObservations that come back into a CheckResult.
 * runProcessing only records; the verdict and its wording are decided here. A measurement the
 * platform says it cannot make ends in SkipCheck, not in a pass. Runs within one check share the
 * CheckedModule, and so the module's static memory, unless it is reloaded between them.
 */
#include "validate/ProcessingChecks.h"

#include "HostError.h"
#include "hosting/HostedPlugin.h"
#include "output/SamplePatterns.h"
#include "platform/FloatEnvironment.h"
#include "platform/Platform.h"
#include "validate/ProcessingRun.h"
#include "validate/WorkCut.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace qxhost::validate {

namespace {

std::vector<Figure> blocksFigure(std::int32_t blocks) {
    return {{"blocks", static_cast<double>(blocks)}};
}

// The verdict of a check of one kind of problem in a run: the first one found after what the
// rule says, else the blocks run and what held in all of them.
CheckResult verdictOn(const ProcessingObservations& seen, const Problems& problems,
                      const std::string& rule, const std::string& held) {
    if (!problems.empty()) {
        // The summary is the first problem and a count of the rest: three recorded problems read
        // as the first one's text and "(and 2 more)". The rule is joined on as it stands, so one
        // that is not empty must end in its own ": ".
        return {Verdict::Fail, rule + problems.summary()};
    }
    // The held text follows the number directly and must therefore begin with a space.
    return {Verdict::Pass, std::to_string(seen.blocks) + held, blocksFigure(seen.blocks)};
}

} // namespace

// Makes one whole run for each placement, because the two ends of a buffer are put against a
// no-access page in turn. An access into that page faults; a write outside the block that faults
// nowhere is found by the fill pattern it changed. Uncut, a plugin without audio inputs gets 5
// sessions of 48 blocks in a run, so 480 blocks here.
CheckResult checkProcessBounds(const CheckContext& context) {
    CheckedModule checked(context);
    std::int32_t blocks = 0;
    for (const Placement placement : {Placement::AgainstEnd, Placement::AgainstStart}) {
        ProcessingOptions options;
        options.placement = placement;
        // After a session's first block, a coin decides whether a block gets inconsistent events;
        // the bounds must hold for those too.
        options.inconsistentEvents = true;
        options.catchFaults = true;
        const ProcessingObservations seen = runProcessing(checked, context, options);
        // A fault ends the run, and the buffers of the faulting block are not inspected. Stray
        // writes recorded by then come from earlier blocks, hence "before it".
        if (!seen.fault.empty()) {
            return {Verdict::Fail,
                    seen.fault + (seen.strayWrites.empty()
                                      ? std::string()
                                      : "; before it, " + seen.strayWrites.summary())};
        }
        if (!seen.strayWrites.empty()) {
            return {Verdict::Fail, seen.strayWrites.summary()};
        }
        blocks += seen.blocks;
    }
    return {Verdict::Pass,
            std::to_string(blocks) + " random blocks, buffers against no-access pages, no write "
                                     "outside the block",
            blocksFigure(blocks)};
}

namespace {

// What a heap block the plugin takes without asking for zeros holds in owned-memory: a quiet NaN
// as a float (and as a double), the largest int as a 32-bit integer, so that a sample or a
// state read before it was written poisons the output, and an index or a count read so runs
// far out. A second run with the zeros fresh memory mostly holds tells a plugin that is merely
// lucky with what malloc gives.
constexpr std::uint32_t kUnwrittenHeapFill = 0x7FFFFFFF;
constexpr std::uint32_t kZeroFill = 0;

// Each run from a fresh load of the module, so that what it keeps in static memory cannot make
// one run differ from another.
ProcessingObservations guardedRun(CheckedModule& checked, const CheckContext& context, bool before,
                                  std::uint32_t fill) {
    checked.reload();
    ProcessingOptions options;
    // The guard is on while a session creates and sets up its plugin, during each process call,
    // and while the plugin is destroyed. The host's own work between blocks runs unguarded.
    options.guardAllocations = true;
    options.guardBeforeBlocks = before;
    options.freshFill = fill;
    // Keeps one number per block for all audio output samples, bit for bit. runProcessing starts
    // its seed sequence anew on each call, so uncut runs with the same context.seed get the same
    // blocks and their digests can be matched by index.
    options.digestOutputs = true;
    options.catchFaults = true;
    return runProcessing(checked, context, options);
}

} // namespace

// Judges two things from three guarded runs: a fault in any of them, and a difference between the
// first and the last, which have the same guard side and differ in the fill. The order of the runs
// matters, since they are later taken by front() and back().
CheckResult checkOwnedMemory(const CheckContext& context) {
    // The module first: what keeps it from loading is the reason to give before this build's.
    CheckedModule checked(context);
    if (!platform::canGuardAllocations()) {
        throw SkipCheck("the module's heap blocks cannot be guarded in this build");
    }
    std::int32_t blocks = 0;
    std::vector<ProcessingObservations> runs;
    // After the blocks and then before them, both filled; then after them again with zeros.
    for (const auto& [before, fill] :
         {std::pair{false, kUnwrittenHeapFill}, std::pair{true, kUnwrittenHeapFill},
          std::pair{false, kZeroFill}}) {
        runs.push_back(guardedRun(checked, context, before, fill));
        if (!runs.back().fault.empty()) {
            return {Verdict::Fail, runs.back().fault};
        }
        blocks += runs.back().blocks;
    }
    const std::string placed =
        std::to_string(blocks) +
        " random blocks with every heap block of the plugin's against a no-access page, after it "
        "and then before it";
    // Runs cut short stop where the time runs out, not at the same blocks: their outputs cannot
    // be set side by side.
    if (workCutDue()) {
        // The faults are still judged: none came up in the blocks that ran, so the pass rests on
        // that part alone.
        return {Verdict::Pass, placed + "; memory read before it was written not judged",
                blocksFigure(blocks)};
    }
    // These references point into the vector, so nothing may be added to it from here on; a
    // further run needs a variable of its own.
    const ProcessingObservations& filled = runs.front();
    const ProcessingObservations& zeroed = runs.back();
    const std::string filledWith = "with the heap blocks it takes without asking for zeros "
                                   "holding " +
                                   describePattern(kUnwrittenHeapFill);
    // Non-finite samples that vanish with zeros settle the matter without a repeat run. When both
    // runs have some, this says nothing and the digests decide.
    if (!filled.nonFinitePatterns.empty() && zeroed.nonFinitePatterns.empty()) {
        return {Verdict::Fail, "reads heap memory it never wrote: " + filledWith +
                                   ", its output is non-finite from " + filled.firstNonFinite +
                                   " on; with zeros there, it is finite"};
    }
    // Empty when the digests agree, else the description of the block where they part: 5, 7, 9
    // against 5, 8, 9 gives the second block.
    const std::string differs = firstDifferentBlock(filled, zeroed);
    if (!differs.empty()) {
        // Only a plugin that gives the same output twice with the same fill can be judged.
        const ProcessingObservations again = guardedRun(checked, context, false, kZeroFill);
        blocks += again.blocks;
        // Both runs here had zeros and the same guard side. If they agree, the plugin repeats
        // itself, and the earlier difference is put down to the fill.
        if (firstDifferentBlock(zeroed, again).empty()) {
            return {Verdict::Fail, "reads heap memory it never wrote: " + filledWith +
                                       ", its output differs from that with zeros there (the "
                                       "same twice), from " +
                                       differs + " on"};
        }
    }
    return {Verdict::Pass,
            placed + "; its output the same with unrequested memory holding " +
                describePattern(kUnwrittenHeapFill) + " as holding zeros",
            blocksFigure(blocks)};
}

// Besides calls with a wrong thread, pin or value, a changed event list and more calls than the
// host can record count as problems. A call's position is judged only in blocks with consistent
// events: in a block of 64 samples, 63 fits and 64 does not, while an empty block still allows 0.
CheckResult checkHostCalls(const CheckContext& context) {
    CheckedModule checked(context);
    ProcessingOptions options;
    options.inconsistentEvents = true;
    const ProcessingObservations seen = runProcessing(checked, context, options);
    return verdictOn(seen, seen.callProblems, "",
                     " random blocks; every host call on the plugin's thread, during a call into "
                     "it, with arguments that fit");
}

CheckResult checkProcessAllocations(const CheckContext& context) {
    // Asked before the module is loaded, so in such a build even a module that cannot load gets
    // this skip.
    if (!platform::canCountAllocations()) {
        throw SkipCheck("allocations cannot be counted in this build");
    }
    CheckedModule checked(context);
    ProcessingOptions options;
    options.inconsistentEvents = true;
    // Counts during the process call alone; what a plugin allocates while it is created or
    // destroyed does not matter here.
    options.countAllocations = true;
    const ProcessingObservations seen = runProcessing(checked, context, options);
    if (seen.allocations > 0) {
        return {Verdict::Fail, std::to_string(seen.allocations) +
                                   " heap allocation(s) during process, the first in " +
                                   seen.firstAllocation};
    }
    return {Verdict::Pass, std::to_string(seen.blocks) + " random blocks without a heap allocation",
            blocksFigure(seen.blocks)};
}

CheckResult checkRealtimeCalls(const CheckContext& context) {
    CheckedModule checked(context);
    ProcessingOptions options;
    // Watched during the process call alone, and with consistent events throughout, as
    // inconsistentEvents stays unset.
    options.watchCalls = true;
    const ProcessingObservations seen = runProcessing(checked, context, options);
    if (seen.watchedCalls > 0) {
        return {Verdict::Fail, std::to_string(seen.watchedCalls) +
                                   " call(s) a real-time thread must not make, during process; "
                                   "the first: " +
                                   seen.firstWatchedCall};
    }
    return {Verdict::Pass,
            std::to_string(seen.blocks) +
                " blocks without a lock, a wait, a sleep, file or socket I/O, or "
                "a thread or process started",
            blocksFigure(seen.blocks)};
}

// Output buffers are filled with a known pattern before each block, and a sample that still holds
// it while the output streams was not written. If an output starts streaming at position 16 of a
// 64-sample block, samples 16 to 63 must be written and 0 to 15 may be left.
CheckResult checkOutputWritten(const CheckContext& context) {
    CheckedModule checked(context);
    const ProcessingObservations seen = runProcessing(checked, context, ProcessingOptions{});
    return verdictOn(seen, seen.unwrittenOutputs, "",
                     " random blocks; every sample of a streaming output written");
}

// The held value carries over from block to block until the plugin calls setPinStreaming for that
// pin; samples left unwritten are passed over. A change is reported once, as the new value is then
// the one held: 0, 0, 0.5, 0.5 gives one problem, at the third sample.
CheckResult checkOutputHeld(const CheckContext& context) {
    CheckedModule checked(context);
    const ProcessingObservations seen = runProcessing(checked, context, ProcessingOptions{});
    return verdictOn(seen, seen.changingHeldOutputs, "",
                     " random blocks; an output that does not stream holds one value until the "
                     "plugin tells the host otherwise");
}

CheckResult checkOutputsAnnounced(const CheckContext& context) {
    CheckedModule checked(context);
    const bool anyOutput =
        std::any_of(checked.plugins().begin(), checked.plugins().end(), [](const auto& plugin) {
            return std::any_of(plugin.pins.begin(), plugin.pins.end(), [](const auto& pin) {
                return pin.isAudio() && pin.direction == PinDirection::Out;
            });
        });
    if (!anyOutput) {
        return {Verdict::Pass, "no audio output to announce"};
    }
    // Only the blocks that carry the start event have anything to say of it.
    ProcessingOptions options;
    // Each session then runs a single block, so the number of blocks is the number of sessions,
    // which the text calls runs.
    options.startOnly = true;
    const ProcessingObservations seen = runProcessing(checked, context, options);
    return verdictOn(seen, seen.unannouncedOutputs,
                     "an audio output must be announced (setPinStreaming) in the block of the "
                     "start event: ",
                     " runs, each from its start event; every audio output announced in the block "
                     "that carries it");
}

// Compares the bits of the block's input samples after the call with those given, so -0 in place
// of +0 counts as a change. At most one problem is recorded per pin and block; writes beyond the
// block's length are stray writes, which checkProcessBounds judges.
CheckResult checkInputUntouched(const CheckContext& context) {
    CheckedModule checked(context);
    const ProcessingObservations seen = runProcessing(checked, context, ProcessingOptions{});
    return verdictOn(seen, seen.inputWrites,
                     "process writes into an input buffer, which is the host's: ",
                     " random blocks at every input level; no input sample changed");
}

CheckResult checkOutputFinite(const CheckContext& context) {
    CheckedModule checked(context);
    const ProcessingObservations seen = runProcessing(checked, context, ProcessingOptions{});
    // The patterns form a set, so each is listed once however many samples hold it.
    if (seen.nonFinitePatterns.empty()) {
        return {Verdict::Pass, "every sample produced is finite"};
    }
    std::string patterns;
    for (const std::uint32_t pattern : seen.nonFinitePatterns) {
        patterns += (patterns.empty() ? "" : ", ") + describePattern(pattern);
    }
    patterns += "; the first at " + seen.firstNonFinite;
    // One plugin outside the category is enough to fail the module, and the patterns listed are
    // those of all its plugins together.
    if (seen.nonFiniteOutsideDiagnostic) {
        return {Verdict::Fail, "non-finite output, from a plugin outside the category \"" +
                                   std::string(kDiagnosticCategory) + "\": " + patterns};
    }
    // Only plugins of the diagnostic category gave non-finite samples here, which is a note unless
    // strictFinite is set.
    return {context.strictFinite ? Verdict::Fail : Verdict::Note,
            "the output holds non-finite samples: " + patterns};
}

namespace {

// Creation with attachment and buffers, and destruction, each compared on its own.
void watchLifetime(CheckedModule& checked, const PluginDescription& plugin, Findings& findings) {
    const platform::FloatControl before = platform::readFloatControl();
    // Declared outside the inner block, at whose end the plugin is destroyed, so that the host
    // outlives the plugin using it.
    auto host = std::make_unique<HostServices>();
    {
        std::unique_ptr<HostedPlugin> hosted;
        try {
            hosted = std::make_unique<HostedPlugin>(checked.factory(), *host, plugin.id,
                                                    Attachment::ByFactory);
        } catch (const HostError&) {
            throw SkipCheck("plugin \"" + plugin.id + "\" cannot be created");
        }
        const std::string created =
            platform::describeFloatControlChange(before, platform::readFloatControl());
        findings.expect(created.empty(), "creating \"" + plugin.id + "\" leaves " + created);
        // Puts the control back before the plugin is destroyed, so that a change made by creation
        // is not reported again as one made by destruction.
        platform::writeFloatControl(before);
    }
    const std::string destroyed =
        platform::describeFloatControlChange(before, platform::readFloatControl());
    findings.expect(destroyed.empty(), "destroying \"" + plugin.id + "\" leaves " + destroyed);
    // The next plugin, and the processing run after the last one, start from the state read here.
    platform::writeFloatControl(before);
}

} // namespace

CheckResult checkFloatEnvironment(const CheckContext& context) {
    if (!platform::canReadFloatControl()) {
        throw SkipCheck("this processor's floating-point control cannot be read");
    }
    CheckedModule checked(context);
    Findings findings;
    for (const PluginDescription& plugin : checked.plugins()) {
        watchLifetime(checked, plugin, findings);
    }
    ProcessingOptions options;
    // Each process call is compared with the state it was given, so in sessions where the host
    // sets flush-to-zero, clearing it is a finding.
    options.watchFloatControl = true;
    const ProcessingObservations seen = runProcessing(checked, context, options);
    findings.expect(seen.floatControl.empty(), seen.floatControl.summary());
    CheckResult result = findings.result(std::to_string(seen.blocks) +
                                         " blocks, some with flush-to-zero set by the host; every "
                                         "call leaves the floating-point control bits as it "
                                         "found them");
    // Set whatever the verdict, so a failure here carries the block count too, unlike one from
    // verdictOn.
    result.figures = blocksFigure(seen.blocks);
    return result;
}

} // namespace qxhost::validate
