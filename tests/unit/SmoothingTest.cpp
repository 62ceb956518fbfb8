// The ramps: the first value without a ramp, a ramp that reaches its target in its length (or
// settles from a one-pole's approach), a new target taken from where the ramp is, and the
// same values however a run of samples is cut into segments.

#include "MpSmoothing.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <vector>

namespace qx::unit {
namespace {

// The values of total samples produced in segments of the given lengths, repeated, with a
// new target given at sample retargetAt.
template <typename Ramp>
std::vector<float> run(Ramp ramp, const std::vector<std::int32_t>& cuts, std::int32_t total,
                       std::int32_t retargetAt) {
    std::vector<float> values;
    ramp.setTarget(1.0F);
    ramp.setTarget(-3.0F);
    std::size_t cut = 0;
    while (static_cast<std::int32_t>(values.size()) < total) {
        const auto position = static_cast<std::int32_t>(values.size());
        std::int32_t length = cuts[cut++ % cuts.size()];
        if (position < retargetAt && position + length > retargetAt) {
            length = retargetAt - position; // the new value arrives as an event there
        }
        if (position == retargetAt) {
            ramp.setTarget(0.5F);
        }
        length = std::min(length, total - position);
        ramp.forEach(length, [&](std::int32_t /*i*/, float value) { values.push_back(value); });
    }
    return values;
}

template <typename Ramp> void expectTheSameHoweverCut(const Ramp& ramp) {
    const std::int32_t total = 700;
    const std::vector<float> whole = run(ramp, {total}, total, 150);
    for (const std::vector<std::int32_t>& cuts :
         {std::vector<std::int32_t>{1}, {7}, {64}, {3, 100, 1, 29}, {149, 2}}) {
        const std::vector<float> cut = run(ramp, cuts, total, 150);
        ASSERT_EQ(cut.size(), whole.size());
        for (std::size_t i = 0; i < whole.size(); ++i) {
            ASSERT_EQ(std::bit_cast<std::uint32_t>(cut[i]), std::bit_cast<std::uint32_t>(whole[i]))
                << "sample " << i << " cut in " << cuts.size() << " lengths from " << cuts[0];
        }
    }
}

TEST(LinearRamp, TakesTheFirstValueAtOnceAndRampsTheNextOverItsLength) {
    LinearRamp ramp(4);
    ramp.setTarget(2.0F);
    EXPECT_EQ(ramp.value(), 2.0F);
    EXPECT_EQ(ramp.moving(100), 0);
    ramp.setTarget(6.0F);
    std::vector<float> values;
    ramp.forEach(6, [&](std::int32_t /*i*/, float value) { values.push_back(value); });
    EXPECT_EQ(values, (std::vector<float>{3.0F, 4.0F, 5.0F, 6.0F, 6.0F, 6.0F}));
    // A new target during a ramp starts from where the ramp stands.
    ramp.setTarget(2.0F);
    ramp.forEach(2, [](std::int32_t /*i*/, float /*value*/) {});
    ramp.setTarget(10.0F);
    EXPECT_EQ(ramp.value(), 4.0F);
    EXPECT_EQ(ramp.next(), 4.0F + (10.0F - 4.0F) / 4.0F);
    // After reset the next value is again the first.
    ramp.reset();
    ramp.setTarget(-1.0F);
    EXPECT_EQ(ramp.value(), -1.0F);
    EXPECT_EQ(ramp.moving(10), 0);
}

TEST(LinearRamp, GivesTheSameValuesHoweverTheRunIsCut) {
    expectTheSameHoweverCut(LinearRamp(200));
}

TEST(OnePoleRamp, ApproachesByItsTimeConstantAndTakesTheTargetWhenSettled) {
    OnePoleRamp ramp(10.0F);
    ramp.setTarget(0.0F);
    EXPECT_EQ(ramp.moving(10), 0);
    ramp.setTarget(1.0F);
    float value = 0.0F;
    for (int i = 0; i < 10; ++i) {
        value = ramp.next();
    }
    EXPECT_NEAR(value, 1.0F - std::exp(-1.0F), 1e-4F); // one time constant
    const std::int32_t left = ramp.moving(1 << 20);
    EXPECT_GT(left, 0);
    ramp.forEach(left, [](std::int32_t /*i*/, float /*value*/) {});
    EXPECT_EQ(ramp.value(), 1.0F);
    EXPECT_EQ(ramp.moving(100), 0);
    // A time constant that makes no sense jumps rather than never arriving.
    OnePoleRamp jump(-1.0F);
    jump.setTarget(0.0F);
    jump.setTarget(5.0F);
    EXPECT_EQ(jump.next(), 5.0F);
}

TEST(OnePoleRamp, GivesTheSameValuesHoweverTheRunIsCut) {
    expectTheSameHoweverCut(OnePoleRamp(40.0F));
}

} // namespace
} // namespace qx::unit
