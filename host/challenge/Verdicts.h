#pragma once
// How a plugin fared with one stimulus, judged from how its challenge's process ended and what
// it measured.

#include "challenge/Measures.h"
#include "challenge/Stimuli.h"
#include "platform/Platform.h"

#include <optional>
#include <string>
#include <vector>

namespace qxhost::challenge {

enum class Verdict {
    Ok,            // finite from the end of the stimulus on, and back with the twin
    Recovers,      // finite again after recoverySamples, for longer than any recurrence, and
                   // back with the twin
    Poisoned,      // non-finite output still came in the final stretch of the tail
    NonFinite,     // non-finite output out of a finite stimulus
    Overflow,      // non-finite output out of the largest finite float, finite again after it
    Stuck,         // finite, but away from the twin and not getting closer
    Converging,    // finite, still getting closer to the twin when the tail's limit came
    NotComparable, // away from the twin before the stimulus already; finite after it
    Unstable,      // the reference twin, on the clean signal alone, gave non-finite output
    StaysAsleep,   // asleep since its input stopped streaming, and not awake again in the tail
                   // although its input streams there
    Unobserved,    // nothing to judge: no audio output and no number control output, asleep
                   // of its own through the stimulus, or the stimulus never showed in the
                   // output within the tail
    Crashed,       // the process ended on a signal or an exception, or gave no result
    Hung,          // no result within the time limit
    SourceFailed,  // the source did not produce the stimulus; the plugin was not judged
};

struct StimulusResult {
    const Stimulus* stimulus = nullptr;
    Verdict verdict = Verdict::Ok;
    bool slow = false;
    std::optional<Measures> measures; // none when the process gave no result
    std::string detail;
    // What the child's process did beside handing back its measures (it printed, say), in
    // the words every isolated run uses; empty when nothing.
    std::string isolationNote;
};

struct PluginResults {
    std::string id;
    bool skipped = false; // the plugin has no audio input
    std::vector<StimulusResult> results;
};

// A sample of the stimulus or of the tail costs more than this many times one of the first
// clean phase (medians over the blocks).
inline constexpr double kSlowFactor = 8.0;

StimulusResult judgeMeasures(const Stimulus& stimulus, Measures measures,
                             const std::string& isolationNote);
// A process that gave no measures: crashed or hung, or could not run the challenge (failed
// with the reason).
StimulusResult judgeEnding(const Stimulus& stimulus, const platform::IsolatedOutcome& outcome);
StimulusResult couldNotRun(const Stimulus& stimulus, const std::string& reason);
StimulusResult sourceFault(const Stimulus& stimulus, const std::string& reason);

const char* verdictName(Verdict verdict);
// The verdict with its figures, as the plot labels it: "recovers after 7".
std::string verdictLabel(const StimulusResult& result);
// Whether the result makes the run fail: crashed, hung, poisoned, non-finite out of a finite
// stimulus, unstable, asleep for good, or a source that failed; under strict also stuck,
// converging, overflow, unobserved, slow, or a write into the input buffer.
bool failsRun(const StimulusResult& result, bool strict);

} // namespace qxhost::challenge
