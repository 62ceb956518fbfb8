#pragma once
// The levels and kinds of input a processing check feeds a plugin's audio inputs: beside the
// seeded noise at -6 dBFS, the inputs real hosts hand over and plugins get wrong: quiet and
// over-range noise (hosts pass floats above 0 dBFS), exact zeros of both signs, DC offsets, a
// sweep and impulses.

#include "signals/Signal.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace qxhost::validate {

enum class InputLevel {
    Noise,
    QuietNoise,
    FullScaleNoise,
    OverRangeNoise4,
    OverRangeNoise16,
    PositiveZero,
    NegativeZero,
    PositiveDc,
    NegativeDc,
    PositiveDcWithNoise,
    NegativeDcWithNoise,
    SineSweep,
    Impulses,
};

// Every level, the seeded noise first.
std::span<const InputLevel> allInputLevels();

// What the input holds, as a failure names it.
std::string describeLevel(InputLevel level);

// The stream for one input at this level; seeded kinds take the seed.
std::unique_ptr<Signal> levelSignal(InputLevel level, std::uint64_t seed);

} // namespace qxhost::validate
