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

// Fills of many lengths from several start positions: a Mode value alone at offset P of a
// block of length L leaves samples before P untouched and fills P to L - 1 in one piece.
class FillSpanTest : public ModuleFixture,
                     public testing::WithParamInterface<std::tuple<std::int32_t, std::int32_t>> {};

TEST_P(FillSpanTest, WritesExactlyTheSpanAndNothingAroundIt) {
    const auto [length, offset] = GetParam();
    RecordingHost host;
    host.setSleepCountdown(length);
    Ref<IMpPlugin2> plugin(instantiateNanfall(&host));
    ASSERT_NE(plugin.get(), nullptr);
    SampleBuffer buffer(length);
    ASSERT_EQ(plugin->setBuffer(kOutputPin, buffer.block()), ResultOk);
    EventList events;
    events.pinValue(offset, kModePin, kModeMinusInf);
    plugin->process(length, events.head());
    EXPECT_EQ(buffer.samples(),
              expectedBlock(length, {{offset, kUntouched.bits}, {length - offset, kMinusInf}}));
    EXPECT_TRUE(buffer.canariesIntact());
}

INSTANTIATE_TEST_SUITE_P(
    Spans, FillSpanTest,
    testing::Combine(testing::Values(1, 2, 3, 4, 5, 7, 8, 9, 15, 16, 17, 31, 32, 33, 63, 64, 65,
                                     100, 255, 1000),
                     testing::Values(0, 1, 3)),
    [](const testing::TestParamInfo<std::tuple<std::int32_t, std::int32_t>>& c) {
        return "Length" + std::to_string(std::get<0>(c.param)) + "From" +
               std::to_string(std::get<1>(c.param));
    });

} // namespace
} // namespace qx::test
