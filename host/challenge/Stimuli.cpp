/*
 * Defines the special float values as raw bit patterns and gathers them into one constant table,
 * which callers read whole through a span or search by name. The patterns stay integers here
 * because the table carries bits, not floats, so a NaN's payload and the sign of zero are spelled
 * out exactly. The table and the separate loud level have static storage, so references, spans and
 * pointers handed out stay valid for the whole run.
 */
#include "challenge/Stimuli.h"

#include <array>

namespace qxhost::challenge {

namespace {

// The source's Mode values, as its description labels them.
constexpr std::int32_t kSourceNaN = 0;
constexpr std::int32_t kSourcePlusInfinity = 1;
constexpr std::int32_t kSourceMinusInfinity = 2;
constexpr std::int32_t kSourceZero = 3;

constexpr std::uint32_t kQuietNaN = 0x7FC00000U;
constexpr std::uint32_t kPlusInfinity = 0x7F800000U;
constexpr std::uint32_t kMinusInfinity = 0xFF800000U;
constexpr std::uint32_t kPositiveZero = 0U;
// In IEEE 754 single precision the top mantissa bit marks a NaN as quiet. Here it is clear and the
// next one is set: the mantissa must not be all zero, or the pattern would be an infinity.
constexpr std::uint32_t kSignallingNaN = 0x7FA00000U;
constexpr std::uint32_t kNegativeQuietNaN = 0xFFC00000U;
constexpr std::uint32_t kNegativeZero = 0x80000000U;
constexpr std::uint32_t kSmallestSubnormal = 0x00000001U;
constexpr std::uint32_t kLargestSubnormal = 0x007FFFFFU;
constexpr std::uint32_t kLargestFinite = 0x7F7FFFFFU;

// The exponent field is 0x83, 131, less the bias of 127 gives 4, and 2 to the 4th is 16.
constexpr std::uint32_t kLoudLevel = 0x41800000U; // 16.0, +24 dBFS

// Kept out of kStimuli, so neither allStimuli nor findStimulus yields it.
constexpr Stimulus kLoud{"loud",     StimulusKind::Constant, 0,
                         kLoudLevel, StimulusValue::Finite,  "constant 16 (+24 dBFS)"};

constexpr std::array kStimuli = {
    Stimulus{"nan", StimulusKind::FromSource, kSourceNaN, kQuietNaN, StimulusValue::NonFinite,
             "the source's quiet NaN"},
    Stimulus{"+inf", StimulusKind::FromSource, kSourcePlusInfinity, kPlusInfinity,
             StimulusValue::NonFinite, "the source's +inf"},
    Stimulus{"-inf", StimulusKind::FromSource, kSourceMinusInfinity, kMinusInfinity,
             StimulusValue::NonFinite, "the source's -inf"},
    Stimulus{"zero", StimulusKind::FromSource, kSourceZero, kPositiveZero, StimulusValue::Finite,
             "the source's +0"},
    Stimulus{"snan", StimulusKind::Constant, 0, kSignallingNaN, StimulusValue::NonFinite,
             "signalling NaN 0x7FA00000"},
    Stimulus{"-nan", StimulusKind::Constant, 0, kNegativeQuietNaN, StimulusValue::NonFinite,
             "negative quiet NaN 0xFFC00000"},
    Stimulus{"-0", StimulusKind::Constant, 0, kNegativeZero, StimulusValue::Finite,
             "negative zero 0x80000000"},
    Stimulus{"subnormal-min", StimulusKind::Constant, 0, kSmallestSubnormal, StimulusValue::Finite,
             "smallest subnormal 0x00000001"},
    Stimulus{"subnormal-max", StimulusKind::Constant, 0, kLargestSubnormal, StimulusValue::Finite,
             "largest subnormal 0x007FFFFF"},
    Stimulus{"max", StimulusKind::Constant, 0, kLargestFinite, StimulusValue::Largest,
             "largest finite 0x7F7FFFFF"},
    Stimulus{"nan-impulse", StimulusKind::Impulse, 0, kQuietNaN, StimulusValue::NonFinite,
             "one quiet NaN at the end of the stimulus phase, in the clean signal"},
};

} // namespace

const Stimulus& loudStimulus() {
    return kLoud;
}

std::span<const Stimulus> allStimuli() {
    return kStimuli;
}

// The match is exact and case-sensitive: "+inf" is found, "inf" gives null.
const Stimulus* findStimulus(const std::string& name) {
    for (const Stimulus& stimulus : kStimuli) {
        if (name == stimulus.name) {
            return &stimulus;
        }
    }
    return nullptr;
}

} // namespace qxhost::challenge
