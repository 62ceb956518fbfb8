#include "challenge/Phases.h"

#include <algorithm>
#include <cmath>

namespace qxhost::challenge {

namespace {

constexpr std::array<double, kPhaseCount> kPhaseSeconds = {0.5, 0.1, 2.0};
constexpr double kSettledSeconds = 0.1;

std::int64_t samplesIn(double seconds, std::int32_t rate) {
    return std::max<std::int64_t>(1, std::llround(seconds * rate));
}

} // namespace

std::int64_t PhaseLengths::start(Phase phase) const {
    std::int64_t first = 0;
    for (std::size_t i = 0; i < static_cast<std::size_t>(phase); ++i) {
        first += samples[i];
    }
    return first;
}

PhaseLengths phaseLengths(std::int32_t rate) {
    PhaseLengths lengths;
    for (std::size_t i = 0; i < kPhaseCount; ++i) {
        lengths.samples[i] = samplesIn(kPhaseSeconds[i], rate);
    }
    return lengths;
}

std::int64_t settledSamples(std::int32_t rate) {
    return samplesIn(kSettledSeconds, rate);
}

} // namespace qxhost::challenge
