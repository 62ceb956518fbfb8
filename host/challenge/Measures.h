#pragma once
// What one challenge of one plugin with one stimulus measured, computed in the child process
// from the outputs of the plugin and its twin, and handed to the tool as text.

#include "challenge/Phases.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qxhost::challenge {

using PhaseCounts = std::array<std::int64_t, kPhaseCount>;

// The plot's columns for each phase: the short stimulus phase gets as much room as the first
// clean phase, so that what happens in it can be seen. A phase shorter than its columns gets a
// column a sample.
inline constexpr std::array<std::int64_t, kPhaseCount> kPlotColumns = {132, 132, 336};

// One column of the plot: the range of the finite samples the plugin and its twin produced in
// a stretch of the run, and whether the plugin's stretch held non-finite or subnormal samples.
struct PlotColumn {
    Phase phase = Phase::Before;
    float low = 0.0F;
    float high = 0.0F;
    float twinLow = 0.0F;
    float twinHigh = 0.0F;
    bool finite = false;     // the plugin produced a finite sample in the stretch
    bool twinFinite = false; // so did the twin
    bool nonFinite = false;
    bool subnormal = false;
};

struct Measures {
    PhaseCounts nonFinite{};
    PhaseCounts subnormal{};
    // Samples from the end of the stimulus until the output stays finite; none when the last
    // sample of the run is not finite.
    std::optional<std::int64_t> recoverySamples;
    // Samples from the end of the stimulus until the output stays within a small tolerance of
    // the twin's, for at least settledSamples at the end; none when it does not.
    std::optional<std::int64_t> convergedAfter;
    // The median cost of a sample in the stimulus phase over that in the first clean phase;
    // none when the first could not be measured.
    std::optional<double> costRatio;
    std::vector<PlotColumn> columns;
};

// The outputs of one instance, each the whole run's samples, as a listener hears them.
using Outputs = std::vector<std::vector<float>>;

struct BlockCost {
    Phase phase = Phase::Before;
    double secondsPerSample = 0.0;
};

Measures measure(const PhaseLengths& phases, std::int64_t settled, const Outputs& plugin,
                 const Outputs& twin, const std::vector<BlockCost>& costs);

std::string encodeMeasures(const Measures& measures);
// Throws HostError when the text is not what encodeMeasures writes.
Measures decodeMeasures(const std::string& text);

} // namespace qxhost::challenge
