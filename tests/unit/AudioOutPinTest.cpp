// The audio output pin: its buffer, its streaming state as the owner and the host learn it,
// and the positions it reports.

#include "MpAudioPin.h"
#include "support/ProbePlugin.h"
#include "support/RecordingHost.h"
#include "support/RowName.h"

#include "qx/MpPinCodes.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace qx::unit {
namespace {

// An id other than any position below, so the two cannot be confused.
constexpr std::int32_t kOutputId = 3;
// Differs from the 0 that the streaming test writes into the countdown first, so a countdown of
// 480 afterwards shows that the host did fill it.
constexpr std::int32_t kFilled = 480;
constexpr std::int32_t kPosition = 17;

class AudioOutPinTest : public ::testing::Test {
protected:
    // The pin is registered and the host attached before the journal is cleared, so a test sees
    // just the entries it causes itself. A fatal failure here keeps the test body from running.
    void SetUp() override {
        plugin->registerPinWithId(kOutputId, output);
        ASSERT_EQ(plugin->setHost(host.unknown()), ResultOk);
        host.countdownToFill = kFilled;
        journal.clear();
    }

    // The journal comes first because the host and the plugin are built on it. Members are
    // destroyed in reverse, so the plugin reference goes before the pin it knows, the host and the
    // journal.
    Journal journal;
    RecordingHost host{journal};
    AudioOutPin output;
    PluginRef<> plugin = makePlugin(&journal);
};

TEST_F(AudioOutPinTest, ReportsItsCodes) {
    EXPECT_EQ(output.datatype(), PinDatatypeAudio);
    EXPECT_EQ(output.direction(), PinDirectionOut);
    EXPECT_EQ(output.defaultHandler(), nullptr);
    EXPECT_EQ(output.pinHandler(), nullptr);
    EXPECT_FALSE(output.isStreaming());
    EXPECT_EQ(output.buffer(), nullptr);
}

// The pin holds the caller's pointer itself, not a copy of the samples, and a second call simply
// overwrites it. The empty journal shows that a buffer change is reported to neither owner nor
// host.
TEST_F(AudioOutPinTest, LaterBufferReplacesTheEarlierOne) {
    std::array<float, 8> first{};
    std::array<float, 8> second{};
    ASSERT_EQ(plugin->setBuffer(kOutputId, first.data()), ResultOk);
    EXPECT_EQ(output.buffer(), first.data());
    ASSERT_EQ(plugin->setBuffer(kOutputId, second.data()), ResultOk);
    EXPECT_EQ(output.buffer(), second.data());
    EXPECT_TRUE(journal.entries.empty());
}

// One move from `from` to `to`, with the journal entries it must leave, in order.
struct StreamingCase {
    const char* name;
    bool from;
    bool to;
    std::vector<Entry> expected;
};

class AudioOutPinStreaming : public AudioOutPinTest,
                             public ::testing::WithParamInterface<StreamingCase> {};

// The owner is told when the state differs from the one before, while the host hears of each call,
// repeated or not.
TEST_P(AudioOutPinStreaming, TellsTheOwnerOnlyOfAChangeAndTheHostEveryTime) {
    const StreamingCase& row = GetParam();
    output.setStreamingState(row.from);
    plugin->setPosition(kPosition);
    // Reset after the first setStreamingState, because a row that begins as not streaming has just
    // had the host write 480. Without the reset, the last check could pass on that earlier fill.
    plugin->setCountdown(0);
    journal.clear();

    output.setStreamingState(row.to);

    EXPECT_EQ(journal.entries, row.expected);
    EXPECT_EQ(output.isStreaming(), row.to);
    // The host wrote the owner's own countdown exactly when the pin is left not streaming.
    EXPECT_EQ(plugin->countdown(), row.to ? 0 : kFilled);
}

// The order within a row matters. For "Stops" the owner hears of the change, the host then fills
// the countdown with 480, and the host's streaming call at position 17 comes last.
// "NotStreamingAgain" lacks the owner's entry but still gets the fill.
INSTANTIATE_TEST_SUITE_P(
    Transitions, AudioOutPinStreaming,
    ::testing::Values(
        StreamingCase{"NotStreamingAgain",
                      false,
                      false,
                      {hostFill(kFilled), hostSetPinStreaming(kPosition, kOutputId, false)}},
        StreamingCase{
            "StreamingAgain", true, true, {hostSetPinStreaming(kPosition, kOutputId, true)}},
        StreamingCase{"Starts",
                      false,
                      true,
                      {streamingChanged(true), hostSetPinStreaming(kPosition, kOutputId, true)}},
        StreamingCase{"Stops",
                      true,
                      false,
                      {streamingChanged(false), hostFill(kFilled),
                       hostSetPinStreaming(kPosition, kOutputId, false)}}),
    RowName());

// `argument` is what the caller passes, `blockPosition` what the owner holds, and `reported` what
// must reach the host.
struct PositionCase {
    const char* name;
    std::int32_t argument;
    std::int32_t blockPosition;
    std::int32_t reported;
};

class AudioOutPinPosition : public AudioOutPinTest,
                            public ::testing::WithParamInterface<PositionCase> {};

TEST_P(AudioOutPinPosition, MinusOneStandsForTheOwnersBlockPosition) {
    const PositionCase& row = GetParam();
    plugin->setPosition(row.blockPosition);
    output.setStreamingState(true, row.argument);
    output.setStreamingState(false, row.argument);
    // Filtering on the host's streaming call drops the owner's entries and the fill caused by
    // stopping, which play no part in the position rule.
    EXPECT_EQ(journal.only({Call::HostSetPinStreaming}),
              (std::vector<Entry>{hostSetPinStreaming(row.reported, kOutputId, true),
                                  hostSetPinStreaming(row.reported, kOutputId, false)}));
}

// Just -1 is replaced: with the owner at 17 it gives 17, whereas -2 reaches the host as -2 and 0
// stays 0. A test for "below zero" in place of "equal to -1" would break the -2 row.
INSTANTIATE_TEST_SUITE_P(Positions, AudioOutPinPosition,
                         ::testing::Values(PositionCase{"DefaultIsBlockPosition", -1, 17, 17},
                                           PositionCase{"DefaultAtZero", -1, 0, 0},
                                           PositionCase{"ZeroStaysZero", 0, 17, 0},
                                           PositionCase{"OtherNegativePassesOn", -2, 17, -2},
                                           PositionCase{"PositivePassesOn", 5, 17, 5}),
                         RowName());

// The start event is journalled first; the pin then turns itself to streaming, which counts as a
// change for the owner, and the host is told at position 17.
TEST_F(AudioOutPinTest, AnnouncesItselfAsStreamingAtTheBlockPosition) {
    plugin->setPosition(kPosition);
    plugin->onStartEvent();
    EXPECT_EQ(journal.entries,
              (std::vector<Entry>{startEvent(kPosition), streamingChanged(true),
                                  hostSetPinStreaming(kPosition, kOutputId, true)}));
    EXPECT_TRUE(output.isStreaming());
}

TEST(AudioOutPinWithoutHost, StillTellsTheOwnerAndSkipsTheHost) {
    Journal journal;
    AudioOutPin output;
    auto plugin = makePlugin(&journal);
    plugin->registerPin(output);
    // A non-zero value that must survive: with no host attached, nobody fills the countdown when
    // the pin stops, so it is still 17 at the end.
    plugin->setCountdown(kPosition);

    output.setStreamingState(true);
    output.setStreamingState(false);
    output.setStreamingState(false);

    EXPECT_EQ(journal.entries,
              (std::vector<Entry>{streamingChanged(true), streamingChanged(false)}));
    EXPECT_EQ(plugin->countdown(), kPosition);
}

// With no owner to ask, the pin keeps its id of -1 and has neither a block position nor a host,
// yet each call must return normally and the flag must still follow the argument.
TEST(AudioOutPinUnregistered, KeepsItsStateAndCallsNobody) {
    AudioOutPin output;
    output.setStreamingState(true);
    EXPECT_TRUE(output.isStreaming());
    output.announceInitialState();
    output.setStreamingState(false, 4);
    EXPECT_FALSE(output.isStreaming());
    EXPECT_EQ(output.id(), -1);
}

} // namespace
} // namespace qx::unit
