// The countdown in front of the work routine: pieces, sleep requests, re-arming in segments
// that end at an event, and the hand-over to the work routine when the plugin may not sleep.

#include "support/EventList.h"
#include "support/ProbePlugin.h"
#include "support/RecordingHost.h"
#include "support/RowName.h"

#include "qx/MpPinCodes.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace qx::unit {
namespace {

// Matches none of the named policies used here, to show that an unknown value keeps the plugin
// awake.
constexpr std::int32_t kOtherPolicy = 7;
// Larger than the first piece of 10 and smaller than the 54 samples then left, so the refilled
// countdown runs out inside the same block.
constexpr std::int32_t kRefill = 30;

constexpr Entry kSleep = hostRequestSleep();
// The event used below: delivered to pin 0 at 30, no change, so nothing refills the countdown.
constexpr Ev kEventAt30 = pinEvent(30, EventPinNotice3, 0);
// The probe pin has an onEvent of its own, so the delivery appears in the journal without a
// handler.
constexpr Entry kDeliveredAt30 = on(0, EventPinNotice3, 30);

// What the work routine does in its first call of the block, to show that the state is looked at
// again after each piece.
enum class DuringFirstPiece { Nothing, HostRefills, OutputStartsStreaming };

// `expected` lists the entries in order, `countdownAfter` is what remains when process returns,
// and `handedOver` tells whether the work routine has taken the countdown's place as the active
// routine.
struct CountdownCase {
    const char* name;
    std::int32_t policy;
    std::int32_t streamingOutputs;
    std::int32_t countdown;
    std::int32_t blockLength;
    std::vector<Ev> events;
    DuringFirstPiece action;
    std::vector<Entry> expected;
    std::int32_t countdownAfter;
    bool handedOver;
};

class Countdown : public ::testing::Test {
protected:
    // The tests start with the countdown routine active and workA selected behind it. The
    // assertion guards that starting point, since with workA already active none of the
    // countdown's rules would be exercised.
    void SetUp() override {
        plugin->registerPin(pin);
        ASSERT_EQ(plugin->setHost(host.unknown()), ResultOk);
        plugin->selectWorkRoutine(&ProbePlugin::workA);
        ASSERT_EQ(plugin->active(), ProcessRoutine(&MpBase2::countdownRoutine));
        journal.clear();
    }
    void process(std::int32_t blockLength, const MpEventRecord* events = nullptr) {
        static_cast<IMpPlugin2*>(plugin.get())->process(blockLength, events);
    }
    // Keeps the routine calls, sleep requests, streaming changes and pin deliveries in their
    // relative order and leaves out the rest of the journal.
    std::vector<Entry> seen() const {
        return journal.only(
            {Call::Routine, Call::HostRequestSleep, Call::StreamingChanged, Call::PinOn});
    }

    Journal journal;
    RecordingHost host{journal};
    ProbePin pin{journal, 0, PinDirectionIn};
    PluginRef<> plugin = makePlugin(&journal);
};

class CountdownRules : public Countdown, public ::testing::WithParamInterface<CountdownCase> {};

// Running out has two outcomes. In a segment that ends at an event the countdown is armed again
// for the samples still due, so the event is reached on time; in the segment that ends the block
// the rest is left unproduced and the host is asked to sleep.
TEST_P(CountdownRules, ProducesWhatTheCountdownAllowsAndSleepsOnlyAtTheBlockEnd) {
    const CountdownCase& row = GetParam();
    plugin->setPolicy(row.policy);
    plugin->setStreamingCount(row.streamingOutputs);
    plugin->setCountdown(row.countdown);
    bool firstPiece = true;
    // The exchange lets the action happen once. In the refill row, repeating it would set 30 again
    // during the second piece, leaving a third piece of 24 to fill the block and no sleep request
    // to see.
    plugin->workAction = [&](std::int32_t) {
        if (!std::exchange(firstPiece, false)) {
            return;
        }
        if (row.action == DuringFirstPiece::HostRefills) {
            // The next piece is the full 30 and not 20, so the countdown was already lowered by 10
            // before the work routine was called. Lowering it afterwards would eat into a refill
            // made during the call.
            plugin->setCountdown(kRefill);
        } else if (row.action == DuringFirstPiece::OutputStartsStreaming) {
            // Raises the number of streaming outputs, after which the silent policy no longer
            // permits sleep. The remaining 54 samples go to the work routine in one call, even
            // though the countdown stands at 0.
            plugin->onOutputStreamingChanged(true);
        }
    };
    const EventList events(row.events);

    process(row.blockLength, events.head());

    EXPECT_EQ(seen(), row.expected);
    EXPECT_EQ(plugin->countdown(), row.countdownAfter);
    // After a hand-over the active routine is workA itself, so later segments no longer pass
    // through the countdown.
    const ProcessRoutine expectedActive =
        row.handedOver ? ProcessRoutine(&ProbePlugin::workA) : &MpBase2::countdownRoutine;
    EXPECT_EQ(plugin->active(), expectedActive);
    // The selected work routine stays the same whether or not the hand-over took place.
    EXPECT_EQ(plugin->work(), ProcessRoutine(&ProbePlugin::workA));
    // The position is left at the last event handled, 30, or at 0 for a block with no events.
    // Pieces inside a segment do not move it.
    EXPECT_EQ(plugin->position(), row.events.empty() ? 0 : 30);
}

using D = DuringFirstPiece;
constexpr std::int32_t kSilent = kSleepWhenSilent;

// "RunsOutBeforeAnEvent" goes 10 samples, is armed again for the 20 left before position 30,
// delivers the event and then sleeps with 34 samples unproduced. The last argument of routineA
// describes how the segment ends, not the piece, so a piece that stops at 20 of 64 still carries
// kEndsBlock. A countdown below 0 counts as exhausted and keeps its -5 unless an event makes it
// start afresh. An empty block asks to sleep if the countdown is exhausted and does nothing while
// some is left. A hand-over leaves the countdown as it was, 20 in one row.
INSTANTIATE_TEST_SUITE_P(
    States, CountdownRules,
    ::testing::Values(
        CountdownCase{"LastsLongerThanTheBlock",
                      kSilent,
                      0,
                      100,
                      64,
                      {},
                      D::Nothing,
                      {routineA(64, 0, kEndsBlock)},
                      36,
                      false},
        CountdownCase{"RunsOutInsideTheBlock",
                      kSilent,
                      0,
                      20,
                      64,
                      {},
                      D::Nothing,
                      {routineA(20, 0, kEndsBlock), kSleep},
                      0,
                      false},
        CountdownCase{"RunsOutAtTheBlockEnd",
                      kSilent,
                      0,
                      64,
                      64,
                      {},
                      D::Nothing,
                      {routineA(64, 0, kEndsBlock), kSleep},
                      0,
                      false},
        CountdownCase{
            "ExhaustedSleepsAtOnce", kSilent, 0, 0, 64, {}, D::Nothing, {kSleep}, 0, false},
        CountdownCase{"ExhaustedBelowZeroKeepsItsValue",
                      kSilent,
                      0,
                      -5,
                      64,
                      {},
                      D::Nothing,
                      {kSleep},
                      -5,
                      false},
        CountdownCase{
            "ExhaustedEmptyBlockSleeps", kSilent, 0, 0, 0, {}, D::Nothing, {kSleep}, 0, false},
        CountdownCase{"EmptyBlockWithCountdownLeftDoesNothing",
                      kSilent,
                      0,
                      10,
                      0,
                      {},
                      D::Nothing,
                      {},
                      10,
                      false},
        CountdownCase{
            "RunsOutBeforeAnEvent",
            kSilent,
            0,
            10,
            64,
            {kEventAt30},
            D::Nothing,
            {routineA(10, 0, kEndsAtEvent), routineA(20, 10, kEndsAtEvent), kDeliveredAt30, kSleep},
            0,
            false},
        CountdownCase{"ExhaustedBeforeAnEventIsReArmed",
                      kSilent,
                      0,
                      0,
                      64,
                      {kEventAt30},
                      D::Nothing,
                      {routineA(30, 0, kEndsAtEvent), kDeliveredAt30, kSleep},
                      0,
                      false},
        CountdownCase{"ExhaustedBelowZeroBeforeAnEventIsReArmed",
                      kSilent,
                      0,
                      -5,
                      64,
                      {kEventAt30},
                      D::Nothing,
                      {routineA(30, 0, kEndsAtEvent), kDeliveredAt30, kSleep},
                      0,
                      false},
        CountdownCase{
            "RunsOutAfterAnEvent",
            kSilent,
            0,
            40,
            64,
            {kEventAt30},
            D::Nothing,
            {routineA(30, 0, kEndsAtEvent), kDeliveredAt30, routineA(10, 30, kEndsBlock), kSleep},
            0,
            false},
        CountdownCase{"LastsThroughABlockWithAnEvent",
                      kSilent,
                      0,
                      100,
                      64,
                      {kEventAt30},
                      D::Nothing,
                      {routineA(30, 0, kEndsAtEvent), kDeliveredAt30, routineA(34, 30, kEndsBlock)},
                      36,
                      false},
        CountdownCase{"RefillDuringAPieceCounts",
                      kSilent,
                      0,
                      10,
                      64,
                      {},
                      D::HostRefills,
                      {routineA(10, 0, kEndsBlock), routineA(kRefill, 10, kEndsBlock), kSleep},
                      0,
                      false},
        CountdownCase{
            "OutputStreamingDuringAPieceHandsOver",
            kSilent,
            0,
            10,
            64,
            {},
            D::OutputStartsStreaming,
            {routineA(10, 0, kEndsBlock), streamingChanged(true), routineA(54, 10, kEndsBlock)},
            0,
            true},
        CountdownCase{"AlwaysPolicySleepsWhileAnOutputStreams",
                      kSleepAlways,
                      1,
                      20,
                      64,
                      {},
                      D::Nothing,
                      {routineA(20, 0, kEndsBlock), kSleep},
                      0,
                      false},
        CountdownCase{"NeverPolicyHandsOver",
                      kSleepNever,
                      0,
                      0,
                      64,
                      {},
                      D::Nothing,
                      {routineA(64, 0, kEndsBlock)},
                      0,
                      true},
        CountdownCase{"OtherPolicyHandsOverLeavingTheCountdown",
                      kOtherPolicy,
                      0,
                      20,
                      64,
                      {},
                      D::Nothing,
                      {routineA(64, 0, kEndsBlock)},
                      20,
                      true},
        CountdownCase{"StreamingOutputHandsOver",
                      kSilent,
                      1,
                      0,
                      64,
                      {},
                      D::Nothing,
                      {routineA(64, 0, kEndsBlock)},
                      0,
                      true},
        CountdownCase{"NegativeStreamingCountHandsOver",
                      kSilent,
                      -1,
                      0,
                      64,
                      {},
                      D::Nothing,
                      {routineA(64, 0, kEndsBlock)},
                      0,
                      true},
        CountdownCase{"HandOverOfAnEmptySegmentCallsNothing",
                      kSleepNever,
                      0,
                      0,
                      0,
                      {},
                      D::Nothing,
                      {},
                      0,
                      true},
        CountdownCase{"HandOverBeforeAnEventThenWorkingDirectly",
                      kSleepNever,
                      0,
                      0,
                      64,
                      {kEventAt30},
                      D::Nothing,
                      {routineA(30, 0, kEndsAtEvent), kDeliveredAt30, routineA(34, 30, kEndsBlock)},
                      0,
                      true}),
    RowName());

struct BlockRunCase {
    const char* name;
    // The countdown before the first block; nothing refills it in between.
    std::int32_t filled;
    std::vector<std::vector<Entry>> blocks; // what each block of 64 gets
};

class CountdownAcrossBlocks : public Countdown,
                              public ::testing::WithParamInterface<BlockRunCase> {};

// The countdown carries over from one process call to the next, and an exhausted plugin that is
// still called asks to sleep again in each block.
TEST_P(CountdownAcrossBlocks, EachBlockLowersItUntilTheBlockWhereItRunsOut) {
    const BlockRunCase& row = GetParam();
    plugin->setCountdown(row.filled);
    for (std::size_t block = 0; block < row.blocks.size(); ++block) {
        SCOPED_TRACE("block " + std::to_string(block));
        // Cleared for each block so that a row's inner list holds the entries of that block alone.
        journal.clear();
        process(64);
        EXPECT_EQ(seen(), row.blocks[block]);
    }
}

// 150 is spent as 64, 64 and 22, so the sleep request comes inside the third block. 128 is spent
// exactly by the second block, and the request comes in that block and not one later; the blocks
// after it bring a request and no samples.
INSTANTIATE_TEST_SUITE_P(Runs, CountdownAcrossBlocks,
                         ::testing::Values(BlockRunCase{"RunsOutInsideTheThirdBlock",
                                                        150,
                                                        {{routineA(64, 0, kEndsBlock)},
                                                         {routineA(64, 0, kEndsBlock)},
                                                         {routineA(22, 0, kEndsBlock), kSleep},
                                                         {kSleep},
                                                         {kSleep}}},
                                           BlockRunCase{"RunsOutAtTheSecondBlockEnd",
                                                        128,
                                                        {{routineA(64, 0, kEndsBlock)},
                                                         {routineA(64, 0, kEndsBlock), kSleep},
                                                         {kSleep}}}),
                         RowName());

// A piece that leaves countdown but keeps the plugin awake from then on: nothing more is due
// in its block, and the next block is produced whole by the work routine, with no sleep.
TEST_F(Countdown, PolicyThatKeepsItAwakeSetDuringTheOnePieceTakesEffectBeforeTheNextSamples) {
    // Covers the whole block of 64 with 36 to spare, so the piece that changes the policy is the
    // only one in its block and no second look at the policy is needed there.
    plugin->setCountdown(100);
    plugin->workAction = [&](std::int32_t) { plugin->setPolicy(kOtherPolicy); };
    process(64);
    EXPECT_EQ(seen(), (std::vector<Entry>{routineA(64, 0, kEndsBlock)}));
    journal.clear();
    // Dropped so that the following blocks run on the policy already stored and not on one set
    // anew.
    plugin->workAction = nullptr;

    // The first of these two blocks still enters through the countdown routine, which hands over;
    // the second goes straight to workA. Both must look the same from outside: 64 samples from
    // offset 0 and no sleep request, although 36 were left on the countdown.
    process(64);
    process(64);

    EXPECT_EQ(seen(),
              (std::vector<Entry>{routineA(64, 0, kEndsBlock), routineA(64, 0, kEndsBlock)}));
    EXPECT_EQ(plugin->active(), ProcessRoutine(&ProbePlugin::workA));
}

// No work routine is selected here, so the idle routine stands behind the countdown. With the
// countdown at 0 and the silent policy in force, the block is exhausted from its first sample and
// the idle routine is not reached.
TEST(CountdownOfANewPlugin, FirstBlockProducesNothingAndAsksToSleep) {
    Journal journal;
    RecordingHost host(journal);
    auto plugin = makePlugin(&journal);
    ASSERT_EQ(plugin->setHost(host.unknown()), ResultOk);
    EXPECT_EQ(plugin->active(), ProcessRoutine(&MpBase2::countdownRoutine));
    EXPECT_EQ(plugin->work(), ProcessRoutine(&MpBase2::idleRoutine));
    EXPECT_EQ(plugin->countdown(), 0);
    EXPECT_EQ(plugin->policy(), kSleepWhenSilent);
    journal.clear();

    static_cast<IMpPlugin2*>(plugin.get())->process(64, nullptr);

    // Compares the whole journal, unfiltered, so the sleep request must be the one thing the block
    // causes.
    EXPECT_EQ(journal.entries, (std::vector<Entry>{kSleep}));
}

} // namespace
} // namespace qx::unit
