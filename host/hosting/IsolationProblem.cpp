/*
 * Puts the outcome of an isolated run into one phrase, or into an empty string when the result can
 * stand. How the run ended picks the wording. Stray output is the whole problem after a normal
 * return and is added to the detail after the other endings.
 */
#include "hosting/IsolationProblem.h"

#include "output/PrintableText.h"

namespace qxhost {

using platform::IsolatedOutcome;

namespace {

constexpr std::size_t kShownOutput = 120;

std::string shownOutput(const std::string& stray) {
    // The cut counts raw bytes, before printable rewrites them: 300 bytes show the first 120 and
    // "...", while exactly 120 show without dots.
    std::string shown = printable(stray.substr(0, kShownOutput));
    if (stray.size() > kShownOutput) {
        shown += "...";
    }
    return "\"" + shown + "\"";
}

} // namespace

std::string isolationProblem(const IsolatedOutcome& outcome) {
    std::string problem;
    switch (outcome.ending) {
    case IsolatedOutcome::Ending::Returned:
        // Stray output wins over an untidy ending, whose detail is then left out.
        if (!outcome.strayOutput.empty()) {
            return "printed something unexpected: " + shownOutput(outcome.strayOutput);
        }
        return outcome.detail.empty() ? "" : "ended untidily: " + outcome.detail;
    case IsolatedOutcome::Ending::Crashed:
        problem = "crashed: " + outcome.detail;
        break;
    case IsolatedOutcome::Ending::TimedOut:
        problem = "hung: " + outcome.detail;
        break;
    case IsolatedOutcome::Ending::ExitedEarly:
        problem = "ended without a result: " + outcome.detail;
        break;
    case IsolatedOutcome::Ending::Garbled:
        problem = "garbled its result: " + outcome.detail;
        break;
    }
    if (!outcome.strayOutput.empty()) {
        problem += "; it printed " + shownOutput(outcome.strayOutput);
    }
    return problem;
}

} // namespace qxhost
