#pragma once
// What a whole challenge found, and the three ways the tool tells it: a table on the terminal,
// a JSON document for machines, and an SVG plot for people.

#include "challenge/Phases.h"
#include "challenge/Verdicts.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qxhost::challenge {

struct ChallengeReport {
    std::string target;
    std::string source;
    std::int32_t rate = 0;
    std::int32_t block = 0;
    std::uint64_t seed = 0;
    double tailSeconds = 0.0; // the tail's limit
    std::string toolVersion;
    PhaseLengths phases; // the tail's entry its limit
    std::vector<PluginResults> plugins;
};

// The table's heading, and one row for a result.
std::string tableHeading();
std::string tableRow(const StimulusResult& result);

// {"target": ..., "source": ..., "rate": ..., "block": ..., "plugins": [{"id": ..., "results":
// [...]}]}; a skipped plugin has no results.
std::string reportJson(const ChallengeReport& report);

// Per plugin, the output over the three phases for each stimulus, with the twin behind it.
std::string reportSvg(const ChallengeReport& report);

} // namespace qxhost::challenge
