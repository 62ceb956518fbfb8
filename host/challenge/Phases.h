#pragma once
// The three phases of a challenge, in samples at the run's rate: clean signal, stimulus, clean
// signal again.

#include <array>
#include <cstdint>

namespace qxhost::challenge {

enum class Phase { Before, During, After };
inline constexpr std::size_t kPhaseCount = 3;

struct PhaseLengths {
    std::array<std::int64_t, kPhaseCount> samples{};

    std::int64_t of(Phase phase) const { return samples[static_cast<std::size_t>(phase)]; }
    std::int64_t total() const { return samples[0] + samples[1] + samples[2]; }
    // The index of the first sample of phase.
    std::int64_t start(Phase phase) const;
};

// 0.5 s, 0.1 s and 2 s at rate, each at least one sample.
PhaseLengths phaseLengths(std::int32_t rate);

// How long the output must stay close to the twin's at the end of the run to count as
// converged: 0.1 s, at least one sample.
std::int64_t settledSamples(std::int32_t rate);

} // namespace qxhost::challenge
