// The tail's rules on outputs made to order: a recurring NaN, a late one, echoes with quiet
// between them, a difference that decays, one that stays, and output that differs from the
// start. Each runs as challenge runs it: observed block by block until the tail has shown
// enough, then concluded.

#include "challenge/TailWatch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

namespace qxhost::challenge {
namespace {

constexpr std::int32_t kRate = 8000;
constexpr std::int32_t kBlock = 64;
constexpr double kThreshold = 1e-4;
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// The plugin's sample at an index of the tail (negative before it), the reference's being 0.
using Shape = std::function<float(std::int64_t tailIndex)>;

struct Tail {
    std::int64_t length = 0;
    Measures measures;
};

Tail runTail(const Shape& shape, double tailSeconds) {
    const PhaseLengths limits = phaseLengths(kRate, tailSeconds);
    TailWatch watch(limits, tailStretches(kRate), kThreshold);
    const auto total = static_cast<std::size_t>(limits.total());
    Outputs plugin(1, std::vector<float>(total, 0.0F));
    const Outputs reference(1, std::vector<float>(total, 0.0F));
    const std::int64_t tailStart = limits.start(Phase::After);
    Tail tail;
    for (std::int64_t first = 0; first < limits.total(); first += kBlock) {
        const std::int64_t end = std::min<std::int64_t>(first + kBlock, limits.total());
        for (std::int64_t i = first; i < end; ++i) {
            plugin[0][static_cast<std::size_t>(i)] = shape(i - tailStart);
        }
        watch.observe(first, end, plugin, reference, reference);
        tail.length = std::max<std::int64_t>(0, end - tailStart);
        if (end > tailStart && watch.enough(tail.length)) {
            break;
        }
    }
    watch.conclude(tail.length, tail.measures);
    return tail;
}

// The stimulus shows in the output during its phase: a difference from -1 to 0.
float stimulusShows(std::int64_t index) {
    return index < 0 && index >= -kRate / 10 ? 0.5F : 0.0F;
}

TEST(TailWatch, ANaNThatComesRoundIsPoisonedWhateverTheLastSampleHolds) {
    const Tail tail = runTail(
        [](std::int64_t i) { return i >= 0 && i % 1499 == 0 ? kNaN : stimulusShows(i); }, 6.0);
    EXPECT_FALSE(tail.measures.recoverySamples);
    EXPECT_EQ(tail.measures.nonFiniteRecurrence, 1498);
}

TEST(TailWatch, ALateNaNRecoversOnceTheLineIsClean) {
    // A pure delay of 2 s: nothing shows until the stimulus comes out.
    const std::int64_t delay = 2 * kRate;
    const Tail tail = runTail(
        [delay](std::int64_t i) { return i >= delay - 800 && i < delay ? kNaN : 0.0F; }, 6.0);
    ASSERT_TRUE(tail.measures.recoverySamples);
    EXPECT_EQ(*tail.measures.recoverySamples, delay);
    EXPECT_LT(tail.length, phaseLengths(kRate, 6.0).of(Phase::After));
}

TEST(TailWatch, AQuietSpellBetweenEchoesIsNotTheEnd) {
    // Echoes every 1.5 s, each smaller, the last above the threshold at 4.5 s.
    const auto echo = [](std::int64_t i) {
        const std::int64_t period = 3 * kRate / 2;
        const std::int64_t n = i / period;
        return i >= 0 && i % period < 100 && n >= 1 && n <= 3
                   ? static_cast<float>(std::pow(0.1, static_cast<double>(n)))
                   : stimulusShows(i);
    };
    const Tail tail = runTail(echo, 8.0);
    ASSERT_TRUE(tail.measures.convergedAfter);
    EXPECT_EQ(*tail.measures.convergedAfter, 3 * 3 * kRate / 2 + 100);
    // Too short a limit to outlast the quiet between them: still converging, not stuck.
    const Tail shortTail = runTail(echo, 5.0);
    EXPECT_FALSE(shortTail.measures.convergedAfter);
    EXPECT_TRUE(shortTail.measures.converging);
}

TEST(TailWatch, ADecayingDifferenceIsConvergingAtTheLimitAndConvergedLater) {
    // Falls 20 dB a second from 0.5: below the threshold after about 3.7 s.
    const auto decay = [](std::int64_t i) {
        return i < 0 ? stimulusShows(i)
                     : static_cast<float>(0.5 * std::pow(0.1, static_cast<double>(i) / kRate));
    };
    const Tail shortTail = runTail(decay, 2.0);
    EXPECT_FALSE(shortTail.measures.convergedAfter);
    EXPECT_TRUE(shortTail.measures.converging);
    const Tail longTail = runTail(decay, 6.0);
    ASSERT_TRUE(longTail.measures.convergedAfter);
    EXPECT_NEAR(static_cast<double>(*longTail.measures.convergedAfter), 3.7 * kRate, 0.1 * kRate);
}

TEST(TailWatch, ADifferenceThatStaysIsStuckWithoutWaitingForTheLimit) {
    const Tail tail = runTail([](std::int64_t i) { return i < 0 ? stimulusShows(i) : 0.01F; }, 6.0);
    EXPECT_FALSE(tail.measures.convergedAfter);
    EXPECT_FALSE(tail.measures.converging);
    EXPECT_EQ(tail.measures.recoverySamples, 0);
    EXPECT_LT(tail.length, 4 * kRate);
}

TEST(TailWatch, OutputAwayFromTheTwinBeforeTheStimulusIsNotComparable) {
    const Tail tail = runTail([](std::int64_t) { return 0.01F; }, 6.0);
    EXPECT_FALSE(tail.measures.comparable);
    EXPECT_FALSE(tail.measures.convergedAfter);
    EXPECT_EQ(tail.measures.recoverySamples, 0);
    EXPECT_LT(tail.length, 4 * kRate);
}

TEST(TailWatch, AStimulusThatNeverShowsKeepsTheTailToItsLimit) {
    const Tail tail = runTail([](std::int64_t) { return 0.0F; }, 3.0);
    EXPECT_FALSE(tail.measures.effectSeen);
    EXPECT_EQ(tail.length, phaseLengths(kRate, 3.0).of(Phase::After));
}

} // namespace
} // namespace qxhost::challenge
