#include "challenge/Verdicts.h"

#include "hosting/HostError.h"
#include "platform/IsolationProblem.h"

#include <cstdio>

namespace qxhost::challenge {

namespace {

// The error text that a failing challenge body hands back in place of its measures.
constexpr const char* kErrorPrefix = "error ";

std::string samples(std::int64_t count) {
    return std::to_string(count) + (count == 1 ? " sample" : " samples");
}

std::string convergence(const Measures& measures) {
    return *measures.convergedAfter == 0
               ? "with the twin from the first sample"
               : "with the twin after " + samples(*measures.convergedAfter);
}

Verdict verdictOf(const Measures& measures) {
    if (!measures.recoverySamples) {
        return Verdict::Poisoned;
    }
    if (!measures.convergedAfter) {
        return Verdict::Stuck;
    }
    return *measures.recoverySamples == 0 ? Verdict::Ok : Verdict::Recovers;
}

std::string detailOf(Verdict verdict, const Measures& measures) {
    const auto after = static_cast<std::size_t>(Phase::After);
    switch (verdict) {
    case Verdict::Poisoned:
        return "still non-finite at the end: " + samples(measures.nonFinite[after]) +
               " non-finite after the stimulus";
    case Verdict::Stuck:
        return "finite " +
               (*measures.recoverySamples == 0 ? std::string("from the end of the stimulus on")
                                               : "after " + samples(*measures.recoverySamples)) +
               ", but away from the twin to the end";
    case Verdict::Recovers:
        return "finite after " + samples(*measures.recoverySamples) + ", " + convergence(measures);
    case Verdict::Ok:
        return "finite from the end of the stimulus on, " + convergence(measures);
    default:
        return "";
    }
}

std::string slowDetail(double ratio) {
    char text[96];
    std::snprintf(text, sizeof text, "; slow: a sample of the stimulus costs %.1f times one before",
                  ratio);
    return text;
}

} // namespace

StimulusResult judge(const Stimulus& stimulus, const platform::IsolatedOutcome& outcome) {
    StimulusResult result;
    result.stimulus = &stimulus;
    using Ending = platform::IsolatedOutcome::Ending;
    if (outcome.ending != Ending::Returned) {
        result.verdict = outcome.ending == Ending::TimedOut ? Verdict::Hung : Verdict::Crashed;
        result.detail = platform::isolationProblem(outcome);
        return result;
    }
    if (outcome.payload.starts_with(kErrorPrefix)) {
        result.verdict = Verdict::Crashed;
        result.detail =
            "could not be run: " + outcome.payload.substr(std::string(kErrorPrefix).size());
        return result;
    }
    try {
        result.measures = decodeMeasures(outcome.payload);
    } catch (const HostError& error) {
        result.verdict = Verdict::Crashed;
        result.detail = error.what();
        return result;
    }
    const Measures& measures = *result.measures;
    result.verdict = verdictOf(measures);
    result.slow = measures.costRatio && *measures.costRatio > kSlowFactor;
    result.detail = detailOf(result.verdict, measures);
    if (result.slow) {
        result.detail += slowDetail(*measures.costRatio);
    }
    // The measures stand, they travel on their own channel; what the plugin printed beside
    // them is shown, escaped, so that it cannot pass for the tool's own words.
    result.isolationNote = platform::isolationProblem(outcome);
    if (!result.isolationNote.empty()) {
        result.detail += "; " + result.isolationNote;
    }
    return result;
}

std::string encodeError(const std::string& message) {
    return kErrorPrefix + message;
}

const char* verdictName(Verdict verdict) {
    switch (verdict) {
    case Verdict::Ok:
        return "ok";
    case Verdict::Recovers:
        return "recovers";
    case Verdict::Poisoned:
        return "poisoned";
    case Verdict::Stuck:
        return "stuck";
    case Verdict::Crashed:
        return "crashed";
    case Verdict::Hung:
        return "hung";
    }
    return "crashed";
}

bool failsRun(const StimulusResult& result, bool strict) {
    switch (result.verdict) {
    case Verdict::Crashed:
    case Verdict::Hung:
    case Verdict::Poisoned:
        return true;
    case Verdict::Stuck:
        return strict;
    case Verdict::Ok:
    case Verdict::Recovers:
        return strict && result.slow;
    }
    return true;
}

} // namespace qxhost::challenge
