// Blocks after the first: the first-block variants, the countdown running out across
// blocks, later Mode values and refills.

#include "ModuleFixture.h"

#include <functional>

namespace qx::test {
namespace {

constexpr std::int32_t N = kBlockLength;
const std::vector<std::string> kNoCalls;

// A first block other than the worked trace, and the eventless block after it.
struct VariantCase {
    const char* name;
    std::function<void(EventList&)> firstEvents;
    std::vector<std::string> firstCalls;
    std::int32_t firstWritten;
    std::vector<std::string> laterCalls;
    std::int32_t laterWritten;
    // Printed by name in test listings.
    friend std::ostream& operator<<(std::ostream& out, const VariantCase& c) {
        return out << c.name;
    }
};

class FirstBlockVariantTest : public PluginFixtureWithParam<VariantCase> {};

TEST_P(FirstBlockVariantTest, MakesOnlyItsOwnCalls) {
    const VariantCase& c = GetParam();
    constexpr std::int32_t kCountdown = N + N / 2;
    host.setSleepCountdown(kCountdown);
    EventList events;
    c.firstEvents(events);
    EXPECT_EQ(processBlock(events), c.firstCalls);
    EXPECT_EQ(buffer.samples(), expectedBlock(N, {{c.firstWritten, kPlusInf}}));

    EXPECT_EQ(processBlock(), c.laterCalls);
    EXPECT_EQ(buffer.samples(), expectedBlock(N, {{c.laterWritten, kPlusInf}}));
    EXPECT_TRUE(buffer.canariesIntact());
}

INSTANTIATE_TEST_SUITE_P(
    Variants, FirstBlockVariantTest,
    testing::Values(VariantCase{"ModeWithoutStart",
                                [](EventList& e) { e.pinValue(0, kModePin, kModePlusInf); },
                                {kFillCall, streamingCall(0, false)},
                                N,
                                {kSleepCall},
                                N / 2},
                    VariantCase{"StartWithoutMode",
                                [](EventList& e) { e.start(0); },
                                {streamingCall(0, true)},
                                0,
                                kNoCalls,
                                0},
                    VariantCase{
                        "NoEventYet", [](EventList& /*e*/) {}, {kSleepCall}, 0, {kSleepCall}, 0}),
    ByCaseName());

// The countdown from the first block runs on through eventless blocks.
struct CountdownCase {
    const char* name;
    std::int32_t countdown;
    std::vector<std::int32_t> writtenPerBlock; // the first block included
    std::vector<bool> sleepsPerBlock;
    // Printed by name in test listings.
    friend std::ostream& operator<<(std::ostream& out, const CountdownCase& c) {
        return out << c.name;
    }
};

class CountdownTest : public PluginFixtureWithParam<CountdownCase> {};

TEST_P(CountdownTest, RunsOutAcrossBlocksAndThenSleepsAtOnce) {
    const CountdownCase& c = GetParam();
    const std::vector<std::string> first = processFirstBlock(kModeNaN, c.countdown);
    for (std::size_t block = 0; block < c.writtenPerBlock.size(); ++block) {
        SCOPED_TRACE(block);
        const std::vector<std::string> calls = block == 0 ? first : processBlock();
        const bool slept = !calls.empty() && calls.back() == kSleepCall;
        EXPECT_EQ(slept, c.sleepsPerBlock[block]);
        if (block > 0) {
            EXPECT_EQ(calls.size(), slept ? 1u : 0u) << testing::PrintToString(calls);
        }
        EXPECT_EQ(buffer.samples(), expectedBlock(N, {{c.writtenPerBlock[block], kQuietNan}}));
        EXPECT_TRUE(buffer.canariesIntact());
    }
}

INSTANTIATE_TEST_SUITE_P(Countdowns, CountdownTest,
                         testing::Values(CountdownCase{"InsideTheThirdBlock",
                                                       2 * N + N / 2,
                                                       {N, N, N / 2, 0, 0},
                                                       {false, false, true, true, true}},
                                         CountdownCase{"AtTheEndOfTheSecondBlock",
                                                       2 * N,
                                                       {N, N, 0, 0},
                                                       {false, true, true, true}}),
                         ByCaseName());

// A Mode value in a later block, at offset P, after a first block that left some countdown.
struct LaterModeCase {
    const char* name;
    std::int32_t leftAfterFirstBlock;
    std::int32_t offset;
    std::int32_t newCountdown;
    std::int32_t writtenWithNewValue;
    bool sleeps;
    // Printed by name in test listings.
    friend std::ostream& operator<<(std::ostream& out, const LaterModeCase& c) {
        return out << c.name;
    }
};

class LaterModeTest : public PluginFixtureWithParam<LaterModeCase> {};

TEST_P(LaterModeTest, ProducesEverySampleBeforeItAndCountsAnewFromIt) {
    const LaterModeCase& c = GetParam();
    processFirstBlock(kModePlusInf, N + c.leftAfterFirstBlock);

    host.setSleepCountdown(c.newCountdown);
    EventList events;
    events.pinValue(c.offset, kModePin, kModeMinusInf);
    std::vector<std::string> expected = {kFillCall, streamingCall(c.offset, false)};
    if (c.sleeps) {
        expected.push_back(kSleepCall);
    }
    EXPECT_EQ(processBlock(events), expected);
    EXPECT_EQ(buffer.samples(),
              expectedBlock(N, {{c.offset, kPlusInf}, {c.writtenWithNewValue, kMinusInf}}));
    EXPECT_TRUE(buffer.canariesIntact());
}

INSTANTIATE_TEST_SUITE_P(
    Offsets, LaterModeTest,
    testing::Values(LaterModeCase{"CountdownLasts", 100, 5, 100, N - 5, false},
                    // The old countdown runs out before P; the samples before P are
                    // produced all the same.
                    LaterModeCase{"OldCountdownSpentBeforeIt", 2, 8, 3, 3, true},
                    LaterModeCase{"NewCountdownSpentAtTheEnd", 100, 4, N - 4, N - 4, true},
                    LaterModeCase{"NewCountdownZero", 100, 10, 0, 0, true},
                    LaterModeCase{"AtTheLastSample", 100, N - 1, 100, 1, false}),
    ByCaseName());

using RefillTest = PluginFixture;

TEST_F(RefillTest, TheSameModeValueAgainRefillsTheCountdown) {
    constexpr std::int32_t kLeft = 4;
    processFirstBlock(kModeZero, N + kLeft);
    host.setSleepCountdown(N);
    EventList events;
    events.pinValue(0, kModePin, kModeZero);
    EXPECT_EQ(processBlock(events),
              (std::vector<std::string>{kFillCall, streamingCall(0, false), kSleepCall}));
    // Without the refill only kLeft samples would have been written.
    EXPECT_EQ(buffer.samples(), expectedBlock(N, {{N, kPlusZero}}));
    EXPECT_TRUE(buffer.canariesIntact());
}

TEST_F(RefillTest, BlocksOfLengthZeroProduceNothingAndSleepOnlyWhenSpent) {
    constexpr std::int32_t kLeft = 3;
    processFirstBlock(kModePlusInf, N + kLeft);
    EXPECT_EQ(processBlock(0), kNoCalls);

    // Events at offset 0 of an empty block are still delivered.
    host.setSleepCountdown(0);
    EventList events;
    events.pinValue(0, kModePin, kModeMinusInf);
    EXPECT_EQ(processBlock(0, events.head()),
              (std::vector<std::string>{kFillCall, streamingCall(0, false), kSleepCall}));
    EXPECT_EQ(processBlock(0), std::vector<std::string>{kSleepCall});
    EXPECT_EQ(buffer.samples(), expectedBlock(N, {}));
    EXPECT_TRUE(buffer.canariesIntact());
}

TEST_F(RefillTest, AfterSleepAnEventWithoutChangeStillGetsTheSamplesBeforeIt) {
    constexpr std::int32_t kOffset = 5;
    processFirstBlock(kModeMinusInf, N / 2);
    ASSERT_EQ(processBlock(), std::vector<std::string>{kSleepCall});
    // A segment that ends at an event is always produced in full; the block's last segment
    // then asks to sleep again.
    EventList events;
    events.event(kOffset, EventPinNotice3, kModePin);
    EXPECT_EQ(processBlock(events), std::vector<std::string>{kSleepCall});
    EXPECT_EQ(buffer.samples(), expectedBlock(N, {{kOffset, kMinusInf}}));
    EXPECT_TRUE(buffer.canariesIntact());
}

// A pin event that brings no Mode value still changes pins, so the initial Mode 0 (NaN) is
// taken; a type 103 event is no change at all.
struct NoticeCase {
    const char* name;
    std::int32_t type;
    std::int32_t pinId;
    bool changesPins;
    // Printed by name in test listings.
    friend std::ostream& operator<<(std::ostream& out, const NoticeCase& c) {
        return out << c.name;
    }
};

class NoticeBeforeModeTest : public PluginFixtureWithParam<NoticeCase> {};

TEST_P(NoticeBeforeModeTest, TakesTheInitialModeOnlyForAChange) {
    const NoticeCase& c = GetParam();
    host.setSleepCountdown(N * 2);
    EventList events;
    events.event(0, c.type, c.pinId);
    if (c.changesPins) {
        EXPECT_EQ(processBlock(events),
                  (std::vector<std::string>{kFillCall, streamingCall(0, false)}));
        EXPECT_EQ(buffer.samples(), expectedBlock(N, {{N, kQuietNan}}));
    } else {
        EXPECT_EQ(processBlock(events), std::vector<std::string>{kSleepCall});
        EXPECT_EQ(buffer.samples(), expectedBlock(N, {}));
    }
    EXPECT_TRUE(buffer.canariesIntact());
}

INSTANTIATE_TEST_SUITE_P(
    Notices, NoticeBeforeModeTest,
    testing::Values(NoticeCase{"Notice1OnMode", EventPinNotice1, kModePin, true},
                    NoticeCase{"Notice2OnMode", EventPinNotice2, kModePin, true},
                    NoticeCase{"Notice1OnOutput", EventPinNotice1, kOutputPin, true},
                    NoticeCase{"Notice1OnUnknownPin", EventPinNotice1, 7, true},
                    NoticeCase{"Notice3OnMode", EventPinNotice3, kModePin, false},
                    NoticeCase{"ForeignType", 99, kModePin, false}),
    ByCaseName());

} // namespace
} // namespace qx::test
