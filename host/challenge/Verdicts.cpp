/*
 * Turns what a challenge measured, or how its process ended, into a verdict, a sentence of detail
 * and a pass or fail. Measures go through a chain of tests in which the first match wins, and the
 * wording then relies on what that chain has established, such as an optional being set. The
 * results without measures are built directly with a fixed verdict or one taken from the ending.
 * Labels and the failure rule work on the finished result alone.
 */
#include "challenge/Verdicts.h"

#include "hosting/IsolationProblem.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace qxhost::challenge {

namespace {

std::string samples(std::int64_t count) {
    return std::to_string(count) + (count == 1 ? " sample" : " samples");
}

// A rate of zero or less is taken as 1, which avoids a division by zero; 96000 samples at 48000
// read "2.00 s".
std::string seconds(const Measures& m, std::int64_t count) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f s",
                  static_cast<double>(count) / std::max<std::int32_t>(m.rate, 1));
    return text;
}

// Needs convergedAfter to be set; verdictOf gives Ok and Recovers only when it is.
std::string convergence(const Measures& m) {
    return *m.convergedAfter == 0 ? "with the twin from the end of the stimulus"
                                  : "with the twin after " + samples(*m.convergedAfter);
}

// Leaves out the phase before the stimulus, whose output the stimulus cannot have caused.
std::int64_t laterNonFinite(const Measures& m) {
    return m.nonFinite[static_cast<std::size_t>(Phase::During)] +
           m.nonFinite[static_cast<std::size_t>(Phase::After)];
}

// The order of the tests is the rule: each one assumes that those above it did not match, and the
// dereference at the end needs recoverySamples, which the test for Poisoned has assured.
Verdict verdictOf(const Stimulus& stimulus, const Measures& m) {
    if ((!m.hasAudioOutput && !m.controlOutputs) || m.asleepThroughStimulus) {
        return Verdict::Unobserved;
    }
    // Comes before every judgement of the plugin's own output, since a twin that fails on clean
    // input leaves no reference to judge by.
    if (m.twinNonFiniteAt) {
        return Verdict::Unstable;
    }
    // Precedes the test for Poisoned, so a plugin asleep while holding a non-finite value is
    // reported as asleep.
    if (m.staysAsleep) {
        return Verdict::StaysAsleep;
    }
    if (!m.recoverySamples) {
        return Verdict::Poisoned;
    }
    if (stimulus.value != StimulusValue::NonFinite && laterNonFinite(m) > 0) {
        // For the largest finite float, a loudNonFinite of 3 gives NonFinite, while 0 or no loud
        // measurement gives Overflow. Any other finite stimulus gives NonFinite either way.
        const bool ownRange = m.loudNonFinite && *m.loudNonFinite > 0;
        return stimulus.value == StimulusValue::Largest && !ownRange ? Verdict::Overflow
                                                                     : Verdict::NonFinite;
    }
    // TailWatch::conclude leaves convergedAfter unset for such a plugin, so further down it would
    // be taken for Stuck.
    if (!m.comparable) {
        return Verdict::NotComparable;
    }
    // An output that never left the twin's can have a convergedAfter of 0, which would pass for Ok
    // if this test did not come first.
    if (!m.effectSeen) {
        return Verdict::Unobserved;
    }
    if (!m.convergedAfter) {
        return m.converging ? Verdict::Converging : Verdict::Stuck;
    }
    // Only finiteness separates the two: a plugin finite at once but back with its twin after 500
    // samples is still Ok.
    return *m.recoverySamples == 0 ? Verdict::Ok : Verdict::Recovers;
}

// Needs recoverySamples to be set.
std::string finiteness(const Measures& m) {
    return *m.recoverySamples == 0 ? std::string("finite from the end of the stimulus on")
                                   : "finite after " + samples(*m.recoverySamples);
}

// The verdict must come from verdictOf on the same measures, because the cases dereference
// optionals without testing them again.
std::string detailOf(Verdict verdict, const Measures& m) {
    const auto after = static_cast<std::size_t>(Phase::After);
    const std::string tail = "the tail of " + seconds(m, m.phases.of(Phase::After));
    switch (verdict) {
    case Verdict::Unobserved:
        if (!m.hasAudioOutput && !m.controlOutputs) {
            return "nothing observed: the plugin has no audio output and sent no value on a "
                   "number control output";
        }
        // The tests repeat the order of verdictOf, as three different causes share this verdict.
        if (m.asleepThroughStimulus) {
            return "nothing observed: the plugin slept through the stimulus of its own accord, "
                   "its input streaming";
        }
        return "nothing observed: the output never left the twin's within " + tail +
               " (a memory longer than the tail, or an input it does not hear)";
    case Verdict::Unstable:
        return "unstable: the twin, on the clean signal alone, gave non-finite output from "
               "sample " +
               std::to_string(*m.twinNonFiniteAt) +
               " of the run on; nothing here can be blamed on the stimulus";
    case Verdict::StaysAsleep:
        // recoverySamples is tested here because this verdict is chosen before its absence has
        // been ruled out.
        return std::string(m.stoppedSleepBlocks > 0
                               ? "asleep since its input stopped streaming, it did not wake "
                                 "when the input streamed again"
                               : "asleep since the stimulus, it did not wake although its "
                                 "input streams") +
               ": asleep in " + std::to_string(m.tailSleepBlocks) + " blocks of " + tail +
               " where its twin was called, the last among them; " +
               (m.recoverySamples ? finiteness(m) : std::string("holding a non-finite value"));
    case Verdict::Poisoned:
        // The count covers the tail alone, and a recurrence of 0, where no finite gap lay between
        // non-finite samples, drops the last clause.
        return "non-finite output still in the final stretch of " + tail + ": " +
               samples(m.nonFinite[after]) + " non-finite after the stimulus" +
               (m.nonFiniteRecurrence > 0
                    ? ", recurring after up to " + samples(m.nonFiniteRecurrence) + " of finite"
                    : std::string());
    case Verdict::NonFinite:
        return samples(laterNonFinite(m)) + " of non-finite output out of a finite stimulus; " +
               finiteness(m) +
               (m.loudNonFinite && *m.loudNonFinite > 0
                    ? "; not an overflow of float's range: " + samples(*m.loudNonFinite) +
                          " non-finite out of " + loudStimulus().summary + " as well"
                    : std::string());
    case Verdict::Overflow:
        return "overflow: " + samples(laterNonFinite(m)) +
               " of non-finite output out of the largest finite float; " + finiteness(m);
    case Verdict::NotComparable:
        return "not comparable with its twin: the output differed from the twin's before the "
               "stimulus; judged on finiteness and time alone: " +
               finiteness(m);
    case Verdict::Stuck:
        return finiteness(m) + ", but away from the twin and not getting closer at the end of " +
               tail;
    case Verdict::Converging:
        return finiteness(m) + ", still converging on the twin at the end of " + tail +
               " (--tail for a longer one)";
    case Verdict::Recovers:
        return "finite after " + samples(*m.recoverySamples) + ", " + convergence(m);
    case Verdict::Ok:
        return "finite from the end of the stimulus on, " + convergence(m);
    default:
        return "";
    }
}

// Needs costRatio, so it is called only once the result is known to be slow.
std::string slowDetail(const Measures& m) {
    char text[128];
    std::snprintf(text, sizeof text, "; slow: a sample of the %s costs %.1f times one before",
                  m.costlyInTail ? "tail" : "stimulus", *m.costRatio);
    return text;
}

} // namespace

StimulusResult judgeMeasures(const Stimulus& stimulus, Measures measures,
                             const std::string& isolationNote) {
    StimulusResult result;
    result.stimulus = &stimulus;
    result.verdict = verdictOf(stimulus, measures);
    // Without a cost ratio the result is not slow, and a ratio of exactly kSlowFactor is not slow
    // either.
    result.slow = measures.costRatio && *measures.costRatio > kSlowFactor;
    result.detail = detailOf(result.verdict, measures);
    if (result.slow) {
        result.detail += slowDetail(measures);
    }
    if (measures.sharesState) {
        result.detail += "; module-wide state: a twin beside the plugin moved away from the "
                         "reference when the plugin got the stimulus";
    }
    if (!measures.inputWrite.empty()) {
        result.detail += "; wrote into its input buffer: " + measures.inputWrite;
    }
    // The measures stand, they travel on their own channel; what the plugin printed beside
    // them is shown, escaped, so that it cannot pass for the tool's own words.
    result.isolationNote = isolationNote;
    if (!isolationNote.empty()) {
        result.detail += "; " + isolationNote;
    }
    // Moved last, since the verdict and every part of the detail read the measures first.
    result.measures = std::move(measures);
    return result;
}

// Any ending other than a timeout counts as a crash; measures stay empty, which verdictLabel and
// failsRun check for.
StimulusResult judgeEnding(const Stimulus& stimulus, const platform::IsolatedOutcome& outcome) {
    StimulusResult result;
    result.stimulus = &stimulus;
    result.verdict = outcome.ending == platform::IsolatedOutcome::Ending::TimedOut
                         ? Verdict::Hung
                         : Verdict::Crashed;
    result.detail = isolationProblem(outcome);
    return result;
}

// Shares the Crashed verdict, so it fails the run even when not strict; only the detail tells it
// from a real crash.
StimulusResult couldNotRun(const Stimulus& stimulus, const std::string& reason) {
    StimulusResult result;
    result.stimulus = &stimulus;
    result.verdict = Verdict::Crashed;
    result.detail = "could not be run: " + reason;
    return result;
}

StimulusResult sourceFault(const Stimulus& stimulus, const std::string& reason) {
    StimulusResult result;
    result.stimulus = &stimulus;
    result.verdict = Verdict::SourceFailed;
    result.detail = "the source's fault, the plugin not judged: " + reason;
    return result;
}

const char* verdictName(Verdict verdict) {
    switch (verdict) {
    case Verdict::Ok:
        return "ok";
    case Verdict::Recovers:
        return "recovers";
    case Verdict::Poisoned:
        return "poisoned";
    case Verdict::NonFinite:
        return "non-finite";
    case Verdict::Overflow:
        return "overflow";
    case Verdict::Stuck:
        return "stuck";
    case Verdict::Converging:
        return "converging";
    case Verdict::NotComparable:
        return "not-comparable";
    case Verdict::Unstable:
        return "unstable";
    case Verdict::StaysAsleep:
        return "stays-asleep";
    case Verdict::Unobserved:
        return "unobserved";
    case Verdict::Crashed:
        return "crashed";
    case Verdict::Hung:
        return "hung";
    case Verdict::SourceFailed:
        return "source-failed";
    }
    // Reached only by a value outside the enumerators; failsRun likewise counts such a value as a
    // failure.
    return "crashed";
}

// Figures are added only where they say more than the name: Ok with convergedAfter 0 stays "ok",
// with 40 it reads "ok, twin after 40".
std::string verdictLabel(const StimulusResult& result) {
    std::string label = verdictName(result.verdict);
    if (result.measures) {
        const Measures& m = *result.measures;
        if (result.verdict == Verdict::Recovers) {
            label += " after " + std::to_string(*m.recoverySamples);
        } else if (result.verdict == Verdict::Ok && m.convergedAfter && *m.convergedAfter > 0) {
            label += ", twin after " + std::to_string(*m.convergedAfter);
        }
    }
    if (result.slow) {
        char text[32];
        // The measures are dereferenced untested because judgeMeasures, which stores them, is what
        // sets slow. A ratio of 12.4 reads "slow x12".
        std::snprintf(text, sizeof text, " slow x%.0f", *result.measures->costRatio);
        label += text;
    }
    return label;
}

// Verdicts fall into three groups: failing regardless, failing under strict, and acceptable ones
// that strict fails only for slowness or a written input buffer.
bool failsRun(const StimulusResult& result, bool strict) {
    const bool wroteInput = result.measures && !result.measures->inputWrite.empty();
    switch (result.verdict) {
    case Verdict::Crashed:
    case Verdict::Hung:
    case Verdict::Poisoned:
    case Verdict::NonFinite:
    case Verdict::Unstable:
    case Verdict::StaysAsleep:
    case Verdict::SourceFailed:
        return true;
    case Verdict::Stuck:
    case Verdict::Converging:
    case Verdict::Overflow:
    case Verdict::Unobserved:
        return strict;
    case Verdict::Ok:
    case Verdict::Recovers:
    case Verdict::NotComparable:
        return strict && (result.slow || wroteInput);
    }
    return true;
}

} // namespace qxhost::challenge
