#pragma once
// The three phases of a challenge, in samples at the run's rate: clean signal, stimulus, and
// the tail of clean signal again, which runs only as long as the plugin's memory asks, up to a
// limit.

#include <array>
#include <cstdint>

namespace qxhost::challenge {

enum class Phase { Before, During, After };
inline constexpr std::size_t kPhaseCount = 3;

struct PhaseLengths {
    // The tail's entry is its limit before a run, and the length it ran after one.
    std::array<std::int64_t, kPhaseCount> samples{};

    std::int64_t of(Phase phase) const { return samples[static_cast<std::size_t>(phase)]; }
    std::int64_t total() const { return samples[0] + samples[1] + samples[2]; }
    // The index of the first sample of phase.
    std::int64_t start(Phase phase) const;
};

// The tail's limit when none is asked for: long enough for a 3 s reverb to fall below the
// convergence threshold and stay there.
inline constexpr double kDefaultTailSeconds = 6.0;

// 0.5 s of clean signal, 0.1 s of stimulus, a tail of at most tailSeconds; each at least one
// sample.
PhaseLengths phaseLengths(std::int32_t rate, double tailSeconds);

// How long the tail stretches of the rules last at rate, each at least one sample.
struct TailStretches {
    std::int64_t settled = 0;  // the shortest final stretch that counts as having settled
    std::int64_t minimum = 0;  // the shortest tail: memory that shows only after a while
    std::int64_t hopeless = 0; // non-finite throughout this long: no recovery to wait for
    std::int64_t trend = 0;    // the windows whose differences tell converging from stuck
};
TailStretches tailStretches(std::int32_t rate);

std::int64_t samplesIn(double seconds, std::int32_t rate);

} // namespace qxhost::challenge
