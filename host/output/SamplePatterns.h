#pragma once
// Samples as the host sees them: exact 32-bit patterns, with the host's fill pattern marking
// samples that the plugin left untouched.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace qxhost {

// What the host writes into an output buffer before each block. A signalling NaN with a
// payload no arithmetic produces, so a plugin writing it by accident is unlikely.
inline constexpr std::uint32_t kUntouchedPattern = 0x7FA5A5A5;

std::uint32_t patternOf(float sample);
float sampleOf(std::uint32_t pattern);

// "quiet NaN", "+inf", "-inf", "+0", "-0", "untouched", or the value in decimal.
std::string patternName(std::uint32_t pattern);
bool isFinitePattern(std::uint32_t pattern);
// Not zero, below the smallest normal magnitude; either sign.
bool isSubnormalPattern(std::uint32_t pattern);

struct PatternRun {
    std::size_t first = 0;
    std::size_t last = 0;
    std::uint32_t pattern = 0;
};
std::vector<PatternRun> patternRuns(std::span<const float> samples);

// "samples 0-35: 0x7F800000 +inf, 36-63: untouched".
std::string describeRuns(std::span<const float> samples);
std::string describePattern(std::uint32_t pattern);

} // namespace qxhost
