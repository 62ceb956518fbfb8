// The terminal table: one row per stimulus, the verdict, then the figures it rests on.

#include "challenge/ChallengeReport.h"

#include <cstdio>

namespace qxhost::challenge {

namespace {

// The heading and the measured rows share this format, which keeps their columns in line. The
// widths are minimums: a longer entry is not cut but pushes the rest of its row to the right.
constexpr const char* kRowFormat = "  %-14s %-15s %-5s %-9s %-10s %-8s %-20s %-20s %s";

// Joined in the order of the phases, before, during and after: counts of 0, 3 and 12 give
// "0/3/12".
std::string counts(const PhaseCounts& counts) {
    return std::to_string(counts[0]) + "/" + std::to_string(counts[1]) + "/" +
           std::to_string(counts[2]);
}

std::string optionalCount(const std::optional<std::int64_t>& count) {
    return count ? std::to_string(*count) : "-";
}

std::string ratio(const std::optional<double>& value) {
    if (!value) {
        return "-";
    }
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", *value);
    return text;
}

std::string row(const char* stimulus, const char* verdict, const char* slow,
                const std::string& recovery, const std::string& converged, const std::string& tail,
                const std::string& nonFinite, const std::string& subnormal,
                const std::string& cost) {
    // snprintf ends the text at 511 characters, so an overlong entry shortens the row instead of
    // overrunning the buffer.
    char text[512];
    std::snprintf(text, sizeof text, kRowFormat, stimulus, verdict, slow, recovery.c_str(),
                  converged.c_str(), tail.c_str(), nonFinite.c_str(), subnormal.c_str(),
                  cost.c_str());
    return text;
}

} // namespace

std::string tableHeading() {
    return row("stimulus", "verdict", "slow", "recovery", "converged", "tail", "non-finite b/d/a",
               "subnormal b/d/a", "cost");
}

std::string tableRow(const StimulusResult& result) {
    const char* verdict = verdictName(result.verdict);
    // Without measures there are no figures to show, so the reason takes the place of their
    // columns.
    if (!result.measures) {
        // The detail without the verdict it begins with.
        const std::string said = std::string(verdict) + ": ";
        // The verdict has its own column: with a verdict named "fails", "fails: no output" leaves
        // "no output". A detail that begins otherwise is shown whole.
        const std::string detail =
            result.detail.starts_with(said) ? result.detail.substr(said.size()) : result.detail;
        char text[512];
        std::snprintf(text, sizeof text, "  %-14s %-15s %s", result.stimulus->name, verdict,
                      detail.c_str());
        return text;
    }
    const Measures& m = *result.measures;
    std::string measured = row(result.stimulus->name, verdict, result.slow ? "slow" : "-",
                               optionalCount(m.recoverySamples), optionalCount(m.convergedAfter),
                               std::to_string(m.phases.of(Phase::After)), counts(m.nonFinite),
                               counts(m.subnormal), ratio(m.costRatio));
    // What the figures do not say on their own.
    if (result.verdict != Verdict::Ok && result.verdict != Verdict::Recovers) {
        // Appended after the formatting, so the row's buffer does not limit the detail's length.
        measured += "  " + result.detail;
    } else if (result.detail.find("; ") != std::string::npos) {
        // For these two verdicts only what follows the first "; " is added: "a; b; c" gives "b;
        // c", and a detail without that separator adds nothing.
        measured += "  " + result.detail.substr(result.detail.find("; ") + 2);
    }
    return measured;
}

} // namespace qxhost::challenge
