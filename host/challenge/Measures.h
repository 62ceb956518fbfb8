#pragma once
// What one challenge of one plugin with one stimulus measured, computed in the child process
// from the outputs of the plugin and its reference twin, and handed to the tool as text.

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
inline constexpr std::array<std::int64_t, kPhaseCount> kPlotColumns = {20, 24, 76};

// One column of the plot: the range of the finite samples the plugin and its twin produced in
// a stretch of the run, the largest difference between them, and whether the plugin's stretch
// held non-finite or subnormal samples.
struct PlotColumn {
    Phase phase = Phase::Before;
    float low = 0.0F;
    float high = 0.0F;
    float twinLow = 0.0F;
    float twinHigh = 0.0F;
    float difference = 0.0F; // the largest; infinite where one is finite and the other not
    bool finite = false;     // the plugin produced a finite sample in the stretch
    bool twinFinite = false; // so did the twin
    bool nonFinite = false;
    bool subnormal = false;
};

struct Measures {
    // The phases as run at rate: the tail's entry is the length the tail ran.
    PhaseLengths phases;
    std::int32_t rate = 0;
    PhaseCounts nonFinite{};
    PhaseCounts subnormal{};
    // Samples from the end of the stimulus to the last non-finite sample of the tail, and one
    // more; none when non-finite output still came in the tail's final stretch (poisoned).
    std::optional<std::int64_t> recoverySamples;
    // Samples from the end of the stimulus until the output stayed within the threshold of the
    // twin's for the final stretch; none when it did not.
    std::optional<std::int64_t> convergedAfter;
    // The longest stretch of finite output between two non-finite stretches after the
    // stimulus began, and likewise between two stretches away from the twin: the recurrences
    // a final stretch must outlast.
    std::int64_t nonFiniteRecurrence = 0;
    std::int64_t differenceRecurrence = 0;
    // For the largest finite float, when its output was non-finite: the non-finite samples out
    // of the loud level (loudStimulus) from its stimulus on; none when not heard.
    std::optional<std::int64_t> loudNonFinite;
    // The first sample at which the reference twin, on the clean signal alone, gave non-finite
    // output; none when it never did.
    std::optional<std::int64_t> twinNonFiniteAt;
    // The difference from the twin that counts as converged, from the twin's level.
    double threshold = 0.0;
    // The largest magnitude of the plugin's finite output, and of its twin's.
    double largest = 0.0;
    double twinLargest = 0.0;
    bool comparable = true;  // within the threshold of the twin before the stimulus
    bool effectSeen = false; // away from the twin at some sample from the stimulus on
    bool converging = false; // not converged, but the difference still falling at the end
    // Asleep for a reason of its own at the stimulus: before it, or through it while its
    // input streamed (not because it was told its input stopped).
    bool asleepThroughStimulus = false;
    // Blocks of the stimulus it slept through after it was told its input stopped.
    std::int64_t stoppedSleepBlocks = 0;
    // Asleep in the tail's last block although its input streamed again and its twin was
    // called there; tailSleepBlocks the tail's blocks it slept through so.
    bool staysAsleep = false;
    std::int64_t tailSleepBlocks = 0;
    bool sharesState = false; // a twin run beside the plugin moved away from the reference
    bool hasAudioOutput = true;
    // Without audio output, judged on the values it sent on its number control outputs.
    bool controlOutputs = false;
    // The median cost of a sample in the stimulus phase, or in the tail where that is higher,
    // over that in the first clean phase; none when the first could not be measured.
    std::optional<double> costRatio;
    bool costlyInTail = false; // the ratio is the tail's
    std::string inputWrite;    // the first write into an input buffer seen; empty for none
    std::vector<PlotColumn> columns;
};

// The outputs of one instance, each the whole run's samples, as a listener hears them.
using Outputs = std::vector<std::vector<float>>;

// The plot's columns over the phases as run, from the plugin's outputs and its twin's.
std::vector<PlotColumn> plotColumns(const PhaseLengths& phases, const Outputs& plugin,
                                    const Outputs& twin);

std::string encodeMeasures(const Measures& measures);
// Throws HostError when the text is not what encodeMeasures writes.
Measures decodeMeasures(const std::string& text);

} // namespace qxhost::challenge
