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
    Ok,       // finite from the end of the stimulus on, and back with the twin
    Recovers, // finite again after recoverySamples, and back with the twin
    Poisoned, // still non-finite at the end of the run
    Stuck,    // finite, but not back with the twin by the end of the run
    Crashed,  // the process ended on a signal or an exception, or gave no result
    Hung,     // no result within the time limit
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

// A stimulus phase block costs more than this many times one of the first clean phase.
inline constexpr double kSlowFactor = 8.0;

// What a challenge body hands back in place of its measures when it cannot run.
std::string encodeError(const std::string& message);
StimulusResult judge(const Stimulus& stimulus, const platform::IsolatedOutcome& outcome);

const char* verdictName(Verdict verdict);
// Whether the result makes the run fail: crashed, hung or poisoned, and under strict also
// stuck or slow.
bool failsRun(const StimulusResult& result, bool strict);

} // namespace qxhost::challenge
