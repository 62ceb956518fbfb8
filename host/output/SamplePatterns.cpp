/*
 * Samples are examined as raw 32-bit patterns rather than as float values, since comparing floats
 * would merge the two zeros and never match a NaN with itself. The name of a pattern comes from
 * masking its sign, exponent and fraction bits. Runs of identical patterns are gathered first and
 * then described one by one.
 */
#include "output/SamplePatterns.h"

#include <bit>
#include <cstdio>

namespace qxhost {

namespace {

constexpr std::uint32_t kSignBit = 0x80000000U;
constexpr std::uint32_t kExponentBits = 0x7F800000U;
constexpr std::uint32_t kFractionBits = 0x007FFFFFU;
constexpr std::uint32_t kQuietBit = 0x00400000U;

} // namespace

std::uint32_t patternOf(float sample) {
    return std::bit_cast<std::uint32_t>(sample);
}

float sampleOf(std::uint32_t pattern) {
    return std::bit_cast<float>(pattern);
}

bool isFinitePattern(std::uint32_t pattern) {
    // An exponent of all ones is infinity or NaN, whatever the sign and fraction.
    return (pattern & kExponentBits) != kExponentBits;
}

bool isSubnormalPattern(std::uint32_t pattern) {
    return (pattern & kExponentBits) == 0 && (pattern & kFractionBits) != 0;
}

std::string patternName(std::uint32_t pattern) {
    // This test has to come first: the fill pattern is itself a NaN with its quiet bit clear, so
    // the code below would call it a signalling NaN with payload.
    if (pattern == kUntouchedPattern) {
        return "untouched";
    }
    const bool negative = (pattern & kSignBit) != 0;
    const std::uint32_t magnitude = pattern & ~kSignBit;
    if (magnitude == kExponentBits) {
        return negative ? "-inf" : "+inf";
    }
    if ((magnitude & kExponentBits) == kExponentBits) {
        const char* kind = (magnitude & kQuietBit) != 0 ? "quiet NaN" : "signalling NaN";
        std::string name = negative ? std::string("negative ") + kind : kind;
        // The quiet bit is not counted as payload, so 0x7FC00000 is a plain quiet NaN while
        // 0x7FC00001 has a payload. A signalling NaN always gets the suffix, because with no
        // fraction bit set it would have been infinity.
        if ((magnitude & kFractionBits & ~kQuietBit) != 0) {
            name += " with payload";
        }
        return name;
    }
    if (magnitude == 0) {
        return negative ? "-0" : "+0";
    }
    char text[32];
    // Nine significant digits are enough to tell any two floats apart.
    std::snprintf(text, sizeof text, "%.9g", static_cast<double>(sampleOf(pattern)));
    return text;
}

std::string describePattern(std::uint32_t pattern) {
    if (pattern == kUntouchedPattern) {
        return patternName(pattern);
    }
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%08X", pattern);
    return std::string(hex) + " " + patternName(pattern);
}

std::vector<PatternRun> patternRuns(std::span<const float> samples) {
    std::vector<PatternRun> runs;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const std::uint32_t pattern = patternOf(samples[i]);
        // Both ends of a run are inclusive, so a lone sample has first equal to last.
        if (runs.empty() || runs.back().pattern != pattern) {
            runs.push_back({i, i, pattern});
        } else {
            runs.back().last = i;
        }
    }
    return runs;
}

// For the samples 0, 0, -0 the result is "samples 0-1: 0x00000000 +0, 2-2: 0x80000000 -0".
std::string describeRuns(std::span<const float> samples) {
    if (samples.empty()) {
        return "no samples";
    }
    std::string text = "samples ";
    bool first = true;
    for (const PatternRun& run : patternRuns(samples)) {
        if (!first) {
            text += ", ";
        }
        first = false;
        text += std::to_string(run.first) + "-" + std::to_string(run.last) + ": " +
                describePattern(run.pattern);
    }
    return text;
}

} // namespace qxhost
