// The block rules of the processing harness, each shown firing on a buffer or a trace that
// breaks it, and quiet on one that keeps it.

#include "BlockInvariants.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <string>
#include <vector>

namespace qx::fuzz {
namespace {

// Twice the 8-sample block most cases use, which leaves samples behind the block where a stray
// write can land.
constexpr std::size_t kCapacity = 16;
constexpr std::uint32_t kPlusInf = 0x7F800000u;

struct SampleCase {
    const char* name;
    std::int32_t blockLength;
    std::size_t index; // the one sample written
    std::uint32_t bits;
    Violation expected;
};

class SampleRuleTest : public testing::TestWithParam<SampleCase> {};

// Everything but one sample keeps the canary, so the verdict depends on that sample's place and
// bits alone.
TEST_P(SampleRuleTest, FindsTheOneWrittenSample) {
    const SampleCase& c = GetParam();
    std::array<float, kCapacity> samples{};
    fillWithCanary(samples);
    samples[c.index] = std::bit_cast<float>(c.bits);
    EXPECT_EQ(checkSamples(samples, c.blockLength), c.expected) << c.name;
}

// With a block of 8, index 7 is the last sample inside and index 8 the first outside. Outside the
// block even an accepted pattern is a violation. Inside it the bits decide, not the float value:
// negative zero equals plus zero and 0x7FC00001 is a NaN too, yet both are refused.
INSTANTIATE_TEST_SUITE_P(
    Samples, SampleRuleTest,
    testing::Values(
        SampleCase{"QuietNanInside", 8, 0, 0x7FC00000u, Violation::None},
        SampleCase{"PlusInfAtLastSample", 8, 7, kPlusInf, Violation::None},
        SampleCase{"MinusInfInside", 8, 3, 0xFF800000u, Violation::None},
        SampleCase{"PlusZeroInside", 8, 3, 0x00000000u, Violation::None},
        SampleCase{"RightAfterTheBlock", 8, 8, kPlusInf, Violation::WriteOutsideBlock},
        SampleCase{"AtTheBuffersEnd", 8, kCapacity - 1, kPlusInf, Violation::WriteOutsideBlock},
        SampleCase{"InABlockOfZero", 0, 0, kPlusInf, Violation::WriteOutsideBlock},
        SampleCase{"InANegativeBlock", -1, 0, kPlusInf, Violation::WriteOutsideBlock},
        SampleCase{"NegativeZero", 8, 2, 0x80000000u, Violation::UnknownSamplePattern},
        SampleCase{"AnotherNan", 8, 2, 0x7FC00001u, Violation::UnknownSamplePattern},
        SampleCase{"APlainNumber", 8, 2, 0x3F800000u, Violation::UnknownSamplePattern}));

TEST(SampleRuleTest, AnUntouchedBufferKeepsEveryRule) {
    std::array<float, kCapacity> samples{};
    fillWithCanary(samples);
    // A sample still holding the canary is no violation, even inside the block: at lengths 1 and
    // 16 the rule asks only that what was written is allowed, not that anything was written.
    for (const std::int32_t length : {-8, 0, 1, static_cast<std::int32_t>(kCapacity)}) {
        EXPECT_EQ(checkSamples(samples, length), Violation::None) << length;
    }
}

TEST(FillRuleTest, TheRunMustHoldTheValueAndNothingAroundItMayChange) {
    constexpr std::size_t kFirst = 3;
    constexpr std::int32_t kCount = 5;
    constexpr std::uint32_t kBits = 0x12345678u;
    // Builds a buffer whose actual run is chosen separately from the run that is checked, so each
    // case below can write too much, too little or the wrong bits.
    const auto filled = [](std::size_t first, std::size_t count, std::uint32_t bits) {
        std::array<float, kCapacity> samples{};
        fillWithCanary(samples);
        std::fill_n(samples.begin() + static_cast<std::ptrdiff_t>(first), count,
                    std::bit_cast<float>(bits));
        return samples;
    };
    EXPECT_EQ(checkFilledRun(filled(kFirst, kCount, kBits), kFirst, kCount, kBits),
              Violation::None);
    // The checked run covers samples 3 to 7. This one also writes sample 8; the next starts at
    // sample 2 and so writes one too early.
    EXPECT_EQ(checkFilledRun(filled(kFirst, kCount + 1, kBits), kFirst, kCount, kBits),
              Violation::WriteOutsideBlock);
    EXPECT_EQ(checkFilledRun(filled(kFirst - 1, kCount + 1, kBits), kFirst, kCount, kBits),
              Violation::WriteOutsideBlock);
    // Fills samples 3 to 6 only, leaving the canary in sample 7, the last of the run.
    EXPECT_EQ(checkFilledRun(filled(kFirst, kCount - 1, kBits), kFirst, kCount, kBits),
              Violation::RunNotFilled);
    // Right place, but one bit off: the run counts as not filled, the same verdict as for a sample
    // left out.
    EXPECT_EQ(checkFilledRun(filled(kFirst, kCount, kBits ^ 1U), kFirst, kCount, kBits),
              Violation::RunNotFilled);
    // A run of no samples, or a negative count, leaves everything as it was.
    EXPECT_EQ(checkFilledRun(filled(kFirst, 0, kBits), kFirst, -1, kBits), Violation::None);
    // With a count of -1 the run is empty, so even a write at its first index lies outside it.
    EXPECT_EQ(checkFilledRun(filled(kFirst, 1, kBits), kFirst, -1, kBits),
              Violation::WriteOutsideBlock);
}

// The defaults describe a call at position 0 on pin 1, the same number as kOutput, with value 0
// and made inside the module. The parameters are not in HostCall's field order: inside comes last
// here so that most cases can omit it.
HostCall call(HostOp op, std::int32_t position = 0, std::int32_t pinId = 1, std::int32_t value = 0,
              bool inside = true) {
    return HostCall{op, inside, position, pinId, value};
}

constexpr std::int32_t kOutput = 1;
constexpr std::int32_t kBlock = 64;

TEST(TraceRuleTest, CountdownMustBeFollowedAtOnceByStopOfTheOutput) {
    // Only the pair in the middle matters to the rule: the start before the countdown and the
    // sleep request after the stop must not disturb it.
    const std::vector<HostCall> kept = {
        call(HostOp::SetPinStreaming, 0, kOutput, 1), call(HostOp::FillSleepCountdown),
        call(HostOp::SetPinStreaming, 0, kOutput, 0), call(HostOp::RequestSleep)};
    EXPECT_EQ(checkCountdownFollowedByStop(kept, kOutput), Violation::None);

    // In order: nothing follows the countdown; a sleep request comes between; the next call starts
    // the output instead of stopping it; the stop names another pin; a second countdown separates
    // the first from the stop.
    const std::vector<std::vector<HostCall>> broken = {
        {call(HostOp::FillSleepCountdown)},
        {call(HostOp::FillSleepCountdown), call(HostOp::RequestSleep),
         call(HostOp::SetPinStreaming, 0, kOutput, 0)},
        {call(HostOp::FillSleepCountdown), call(HostOp::SetPinStreaming, 0, kOutput, 1)},
        {call(HostOp::FillSleepCountdown), call(HostOp::SetPinStreaming, 0, kOutput + 1, 0)},
        {call(HostOp::FillSleepCountdown), call(HostOp::FillSleepCountdown),
         call(HostOp::SetPinStreaming, 0, kOutput, 0)},
    };
    for (const auto& trace : broken) {
        EXPECT_EQ(checkCountdownFollowedByStop(trace, kOutput),
                  Violation::CountdownNotFollowedByStop);
    }
}

TEST(TraceRuleTest, PositionsMustLieFromZeroToTheBlockLength) {
    // The block length itself is allowed: position 64 is the end of a 64-sample block, one past
    // its last sample, 63. Only -1 and 65 are refused below.
    for (const std::int32_t position : {0, kBlock / 2, kBlock}) {
        const std::vector<HostCall> trace = {call(HostOp::SetPinStreaming, position),
                                             call(HostOp::SetPinValue, position)};
        EXPECT_EQ(checkPositions(trace, kBlock), Violation::None) << position;
    }
    // Each operation gets a trace of its own, so a check that looked at only one of them would
    // fail here.
    for (const HostOp op : {HostOp::SetPinStreaming, HostOp::SetPinValue}) {
        for (const std::int32_t position : {-1, kBlock + 1}) {
            const std::vector<HostCall> trace = {call(op, position)};
            EXPECT_EQ(checkPositions(trace, kBlock), Violation::PositionOutsideBlock) << position;
        }
    }
    // A negative block has no position at all.
    const std::vector<HostCall> atZero = {call(HostOp::SetPinStreaming, 0)};
    // Position 0 is the lowest ever allowed, yet it already exceeds a length of -1.
    EXPECT_EQ(checkPositions(atZero, -1), Violation::PositionOutsideBlock);
}

TEST(TraceRuleTest, EveryCallMustComeInsideACallIntoTheModule) {
    const std::vector<HostCall> inside = {call(HostOp::Release), call(HostOp::RequestSleep)};
    EXPECT_EQ(checkCallsInsideModule(inside), Violation::None);
    // The outside call comes second, after one that keeps the rule, so the check has to look past
    // the first entry.
    const std::vector<HostCall> outside = {call(HostOp::Release),
                                           call(HostOp::RequestSleep, 0, 0, 0, false)};
    EXPECT_EQ(checkCallsInsideModule(outside), Violation::HostCallOutsideModuleCall);
}

} // namespace
} // namespace qx::fuzz
