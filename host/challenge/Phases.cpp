/*
 * Turns the fixed durations of a challenge into sample counts at the run's rate, with samplesIn as
 * the one conversion that both phaseLengths and tailStretches go through.
 */
#include "challenge/Phases.h"

#include <algorithm>
#include <cmath>

namespace qxhost::challenge {

namespace {

constexpr double kBeforeSeconds = 0.5;
constexpr double kDuringSeconds = 0.1;
constexpr double kSettledSeconds = 0.1;
// An echo up to this far behind its dry sound shows before the tail may end.
constexpr double kMinimumTailSeconds = 2.5;
constexpr double kHopelessSeconds = 1.0;
constexpr double kTrendSeconds = 0.5;

} // namespace

std::int64_t samplesIn(double seconds, std::int32_t rate) {
    // Rounds to the nearest sample, and the floor of 1 keeps a tail of 0 seconds from becoming an
    // empty phase.
    return std::max<std::int64_t>(1, std::llround(seconds * rate));
}

std::int64_t PhaseLengths::start(Phase phase) const {
    std::int64_t first = 0;
    // Adds up only the phases before this one, so the tail's start does not depend on how long the
    // tail ran. At 48000 Hz the stimulus starts at 24000 and the tail at 28800.
    for (std::size_t i = 0; i < static_cast<std::size_t>(phase); ++i) {
        first += samples[i];
    }
    return first;
}

PhaseLengths phaseLengths(std::int32_t rate, double tailSeconds) {
    PhaseLengths lengths;
    lengths.samples = {samplesIn(kBeforeSeconds, rate), samplesIn(kDuringSeconds, rate),
                       samplesIn(tailSeconds, rate)};
    return lengths;
}

TailStretches tailStretches(std::int32_t rate) {
    // The order follows the fields of TailStretches: settled, minimum, hopeless, trend.
    return {samplesIn(kSettledSeconds, rate), samplesIn(kMinimumTailSeconds, rate),
            samplesIn(kHopelessSeconds, rate), samplesIn(kTrendSeconds, rate)};
}

} // namespace qxhost::challenge
