// The first block after creation: the start event and a Mode value at offset 0, in either
// order, for countdowns above, at, below and not above the block length.

#include "ModuleFixture.h"

namespace qx::test {
namespace {

constexpr std::int32_t N = kBlockLength;

struct FirstBlockCase {
    const char* name;
    std::int32_t countdown; // what the host writes at fillSleepCountdown
    std::int32_t written;   // samples written from 0
    bool sleeps;            // the block ends with requestSleep
    // Printed by name in test listings.
    friend std::ostream& operator<<(std::ostream& out, const FirstBlockCase& c) {
        return out << c.name;
    }
};

enum class Order { StartFirst, ModeFirst };
std::ostream& operator<<(std::ostream& out, Order order) {
    return out << (order == Order::StartFirst ? "StartFirst" : "ModeFirst");
}

class FirstBlockTest : public PluginFixtureWithParam<std::tuple<FirstBlockCase, Order>> {};

TEST_P(FirstBlockTest, FollowsTheTraceInEitherOrder) {
    const auto& [c, order] = GetParam();
    host.setSleepCountdown(c.countdown);
    EventList events;
    if (order == Order::StartFirst) {
        events.start(0).pinValue(0, kModePin, kModeMinusInf);
    } else {
        events.pinValue(0, kModePin, kModeMinusInf).start(0);
    }
    const std::vector<std::string> calls = processBlock(events);

    std::vector<std::string> expected = {streamingCall(0, true), kFillCall,
                                         streamingCall(0, false)};
    if (c.sleeps) {
        expected.push_back(kSleepCall);
    }
    EXPECT_EQ(calls, expected);
    EXPECT_EQ(buffer.samples(), expectedBlock(N, {{c.written, kMinusInf}}));
    EXPECT_TRUE(buffer.canariesIntact());
}

INSTANTIATE_TEST_SUITE_P(
    Countdowns, FirstBlockTest,
    testing::Combine(testing::Values(FirstBlockCase{"Above", N + 5, N, false},
                                     FirstBlockCase{"Equal", N, N, true},
                                     FirstBlockCase{"Below", N - 3, N - 3, true},
                                     FirstBlockCase{"One", 1, 1, true},
                                     FirstBlockCase{"Zero", 0, 0, true},
                                     FirstBlockCase{"Negative", -7, 0, true}),
                     testing::Values(Order::StartFirst, Order::ModeFirst)),
    [](const testing::TestParamInfo<std::tuple<FirstBlockCase, Order>>& c) {
        return std::string(std::get<0>(c.param).name) +
               (std::get<1>(c.param) == Order::StartFirst ? "StartFirst" : "ModeFirst");
    });

// Mode values, with the pattern of every sample they give.
struct ModeCase {
    const char* name;
    std::int32_t mode;
    std::uint32_t pattern;
    bool external; // value bytes held outside the record, a different value inside it
    // Printed by name in test listings.
    friend std::ostream& operator<<(std::ostream& out, const ModeCase& c) { return out << c.name; }
};

class ModeTableTest : public PluginFixtureWithParam<ModeCase> {};

TEST_P(ModeTableTest, FillsEverySampleWithTheExactPattern) {
    const ModeCase& c = GetParam();
    host.setSleepCountdown(N * 2);
    EventList events;
    events.start(0);
    if (c.external) {
        events.externalPinValue(0, kModePin, c.mode, kModePlusInf);
    } else {
        events.pinValue(0, kModePin, c.mode);
    }
    processBlock(events);
    EXPECT_EQ(buffer.samples(), expectedBlock(N, {{N, c.pattern}}));
    EXPECT_TRUE(buffer.canariesIntact());
}

INSTANTIATE_TEST_SUITE_P(Modes, ModeTableTest,
                         testing::Values(ModeCase{"QuietNaN", kModeNaN, kQuietNan, false},
                                         ModeCase{"PlusInf", kModePlusInf, kPlusInf, false},
                                         ModeCase{"MinusInf", kModeMinusInf, kMinusInf, false},
                                         ModeCase{"Zero", kModeZero, kPlusZero, false},
                                         ModeCase{"MinusOne", -1, kPlusZero, false},
                                         ModeCase{"Four", 4, kPlusZero, false},
                                         ModeCase{"Thousand", 1000, kPlusZero, false},
                                         ModeCase{"ExternalMinusInf", kModeMinusInf, kMinusInf,
                                                  true},
                                         ModeCase{"ExternalQuietNaN", kModeNaN, kQuietNan, true}),
                         ByCaseName());

} // namespace
} // namespace qx::test
