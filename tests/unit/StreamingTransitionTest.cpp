// How the routine that process calls changes: output streaming flips, the plugin choosing its
// work routine, and the first blocks of a plugin that stops streaming once it has a value.

#include "MpAudioPin.h"
#include "MpControlPin.h"
#include "support/EventList.h"
#include "support/ProbePlugin.h"
#include "support/RecordingHost.h"
#include "support/RowName.h"

#include "qx/MpPinCodes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qx::unit {
namespace {

// Checks which routine a plugin runs as its outputs start and stop streaming and as it chooses
// another work routine. The first three suites put the plugin in a given state through setters,
// make one call and read the state back. The later ones run whole blocks with a recording host and
// compare the journal, because there the order of hook, host call and routine call matters.
// Throughout, the active routine is the one process calls, while the work routine may stand behind
// the countdown, which then calls it in pieces.
const ProcessRoutine kCountdown = &MpBase2::countdownRoutine;
const ProcessRoutine kIdle = &MpBase2::idleRoutine;
const ProcessRoutine kWorkA = &ProbePlugin::workA;
const ProcessRoutine kWorkB = &ProbePlugin::workB;
// Holds no method. Given to selectWorkRoutine, it has to end up as the idle routine rather than be
// stored as it is.
const ProcessRoutine kEmpty{};

// --- ProcessRoutine -----------------------------------------------------------------------

struct EqualityCase {
    const char* name;
    ProcessRoutine left;
    ProcessRoutine right;
    bool equal;
};

class RoutineEquality : public ::testing::TestWithParam<EqualityCase> {};

TEST_P(RoutineEquality, HoldsForTwoEmptiesOrTheSameMethod) {
    const EqualityCase& row = GetParam();
    EXPECT_EQ(row.left == row.right, row.equal);
    EXPECT_EQ(row.right == row.left, row.equal);
}

// SameMethod wraps workA a second time, so equality has to rest on the method and not on the
// wrapping object. The last row relies on a language rule: an inherited method named through the
// derived class gives a pointer to the base's own member.
INSTANTIATE_TEST_SUITE_P(
    Pairs, RoutineEquality,
    ::testing::Values(EqualityCase{"BothEmpty", kEmpty, kEmpty, true},
                      EqualityCase{"SameMethod", kWorkA, ProcessRoutine(&ProbePlugin::workA), true},
                      EqualityCase{"OtherMethod", kWorkA, kWorkB, false},
                      EqualityCase{"EmptyAndMethod", kEmpty, kIdle, false},
                      EqualityCase{"FrameworkRoutines", kCountdown, kIdle, false},
                      EqualityCase{"BaseMethodNamedThroughDerived", kIdle,
                                   ProcessRoutine(&ProbePlugin::idleRoutine), true}),
    RowName());

// --- onOutputStreamingChanged -------------------------------------------------------------

struct FlipCase {
    const char* name;
    std::int32_t policy;
    std::int32_t countBefore;
    bool isStreaming;
    std::int32_t countAfter;
    bool workActive;
};

class StreamingFlip : public ::testing::TestWithParam<FlipCase> {};

TEST_P(StreamingFlip, CountsStreamingOutputsAndPicksTheActiveRoutine) {
    const FlipCase& row = GetParam();
    auto plugin = makePlugin();
    plugin->setPolicy(row.policy);
    plugin->setStreamingCount(row.countBefore);
    plugin->setWork(kWorkB);
    // With no host set, the flip has to leave the countdown and the work routine as they are; only
    // the count and the active routine may change.
    plugin->setCountdown(17);

    plugin->onOutputStreamingChanged(row.isStreaming);

    EXPECT_EQ(plugin->streamingCount(), row.countAfter);
    EXPECT_EQ(plugin->active(), row.workActive ? kWorkB : kCountdown);
    EXPECT_EQ(plugin->work(), kWorkB);
    EXPECT_EQ(plugin->countdown(), 17);
}

// The work routine becomes active when the new count is not 0, which includes -1, unless the
// policy is kSleepAlways: that keeps the countdown active even at a count of 1. Under kSleepNever
// the last stop, from 1 to 0, still brings the countdown back.
INSTANTIATE_TEST_SUITE_P(
    Flips, StreamingFlip,
    ::testing::Values(FlipCase{"FirstStarts", kSleepWhenSilent, 0, true, 1, true},
                      FlipCase{"SecondStarts", kSleepWhenSilent, 1, true, 2, true},
                      FlipCase{"OneOfTwoStops", kSleepWhenSilent, 2, false, 1, true},
                      FlipCase{"LastStops", kSleepWhenSilent, 1, false, 0, false},
                      FlipCase{"StopBelowZero", kSleepWhenSilent, 0, false, -1, true},
                      FlipCase{"AlwaysPolicyKeepsTheCountdown", kSleepAlways, 0, true, 1, false},
                      FlipCase{"NeverPolicyStarts", kSleepNever, 0, true, 1, true},
                      FlipCase{"NeverPolicyLastStops", kSleepNever, 1, false, 0, false}),
    RowName());

// --- selectWorkRoutine --------------------------------------------------------------------

struct SelectCase {
    const char* name;
    ProcessRoutine active;
    ProcessRoutine work;
    ProcessRoutine chosen;
    ProcessRoutine activeAfter;
    ProcessRoutine workAfter;
};

class WorkSelection : public ::testing::TestWithParam<SelectCase> {};

// The choice replaces the work routine in every row, but the active one only where the two were
// equal before the call. With the countdown active and workA behind it, choosing workB leaves the
// countdown active and puts workB behind it.
TEST_P(WorkSelection, ReplacesTheActiveRoutineOnlyWhileWorking) {
    const SelectCase& row = GetParam();
    auto plugin = makePlugin();
    plugin->setActive(row.active);
    plugin->setWork(row.work);
    plugin->selectWorkRoutine(row.chosen);
    EXPECT_EQ(plugin->active(), row.activeAfter);
    EXPECT_EQ(plugin->work(), row.workAfter);
}

INSTANTIATE_TEST_SUITE_P(
    States, WorkSelection,
    ::testing::Values(
        SelectCase{"WorkingTakesItAtOnce", kWorkA, kWorkA, kWorkB, kWorkB, kWorkB},
        SelectCase{"CountdownStaysInFront", kCountdown, kWorkA, kWorkB, kCountdown, kWorkB},
        SelectCase{"StartedIdleTakesItAtOnce", kIdle, kIdle, kWorkA, kWorkA, kWorkA},
        SelectCase{"SameRoutineAgain", kWorkA, kWorkA, kWorkA, kWorkA, kWorkA},
        SelectCase{"EmptyWhileWorkingMeansIdle", kWorkA, kWorkA, kEmpty, kIdle, kIdle},
        SelectCase{"EmptyBehindTheCountdownMeansIdle", kCountdown, kWorkA, kEmpty, kCountdown,
                   kIdle}),
    RowName());

// --- changes made during a block ----------------------------------------------------------

class RoutineChanges : public ::testing::Test {
protected:
    // Registration order gives input number 0 and output number 1, the numbers that the events and
    // the expected host calls use. If setting the host fails, the assertion leaves only this
    // function, but the framework then skips the test body.
    void SetUp() override {
        plugin->registerPin(input);
        plugin->registerPin(output);
        ASSERT_EQ(plugin->setHost(host.unknown()), ResultOk);
        journal.clear();
    }
    void process(std::int32_t blockLength, const MpEventRecord* events) {
        static_cast<IMpPlugin2*>(plugin.get())->process(blockLength, events);
    }
    std::vector<Entry> seen() const {
        return journal.only({Call::Routine, Call::StartEvent, Call::StreamingChanged,
                             Call::PinsChanged, Call::HostSetPinStreaming, Call::HostFillCountdown,
                             Call::HostRequestSleep});
    }

    // The plugin is declared last and so released first, while the pins, the host and the journal
    // it works with still exist.
    Journal journal;
    RecordingHost host{journal};
    MpControlPin<std::int32_t, PinDirectionIn, PinDatatypeEnum> input; // pin 0
    AudioOutPin output;                                                // pin 1
    PluginRef<> plugin = makePlugin(&journal);
};

// Choosing workA doesn't make it active; it stands behind the countdown until the output starts to
// stream at 16. From there the remaining 64 - 16 = 48 samples go to workA directly, within the
// same block.
TEST_F(RoutineChanges, OutputStartingToStreamInAGroupHasTheWorkRoutineRunDirectlyAfterIt) {
    plugin->selectWorkRoutine(kWorkA);
    const EventList events = {startAt(16)};
    process(64, events.head());
    EXPECT_EQ(seen(), (std::vector<Entry>{routineA(16, 0, kEndsAtEvent), startEvent(16),
                                          streamingChanged(true), hostSetPinStreaming(16, 1, true),
                                          routineA(48, 16, kEndsBlock)}));
    EXPECT_EQ(plugin->active(), kWorkA);
}

// startWorking makes workA active, so the hook's choice at 20 replaces the active routine too, and
// workB gets the other 44 samples.
TEST_F(RoutineChanges, ChoiceWhileWorkingRunsFromTheNextSegment) {
    plugin->startWorking(kWorkA);
    plugin->pinsChangedAction = [this] { plugin->selectWorkRoutine(kWorkB); };
    const EventList events = {pinValue(20, 0, 1)};
    process(64, events.head());
    EXPECT_EQ(seen(), (std::vector<Entry>{routineA(20, 0, kEndsAtEvent), pinsChanged(20),
                                          routineB(44, 20, kEndsBlock)}));
    EXPECT_EQ(plugin->active(), kWorkB);
}

// The choice changes only what the countdown calls, so the journal looks the same as when working
// directly. The difference shows in the state: the countdown is still active and has spent 20 + 44
// of its 100 samples, leaving 36.
TEST_F(RoutineChanges, ChoiceWhileCountingDownRunsInTheNextPieces) {
    plugin->selectWorkRoutine(kWorkA);
    plugin->setCountdown(100);
    plugin->pinsChangedAction = [this] { plugin->selectWorkRoutine(kWorkB); };
    const EventList events = {pinValue(20, 0, 1)};
    process(64, events.head());
    EXPECT_EQ(seen(), (std::vector<Entry>{routineA(20, 0, kEndsAtEvent), pinsChanged(20),
                                          routineB(44, 20, kEndsBlock)}));
    EXPECT_EQ(plugin->active(), kCountdown);
    EXPECT_EQ(plugin->countdown(), 36);
}

// A plugin that, like a source of constant values, stops streaming once it has a value and
// then works through the countdown.
class StopsOnValue : public RoutineChanges {
protected:
    void SetUp() override {
        RoutineChanges::SetUp();
        // Runs at each reported change, not just the first. When the output was streaming,
        // stopping it brings the countdown back before the choice is made, so workA lands behind
        // the countdown instead of becoming active.
        plugin->pinsChangedAction = [this] {
            output.setStreamingState(false);
            plugin->selectWorkRoutine(kWorkA);
        };
    }
};

constexpr std::int32_t kBlock = 16;
constexpr std::int32_t kMode = 2;

struct FirstBlockCase {
    const char* name;
    std::int32_t filled;
    bool startFirst;
    std::vector<Entry> production; // after the events
    std::int32_t countdownAfter;
};

class FirstBlock : public StopsOnValue, public ::testing::WithParamInterface<FirstBlockCase> {};

// Both event orders must give the same sequence: the start event is handled in the second pass,
// and the hook that stops the output runs only after that pass is over for the whole group. So the
// output is announced as streaming before it is stopped, even when the value comes first.
TEST_P(FirstBlock, AnnouncesThenStopsStreamingThenCountsDown) {
    const FirstBlockCase& row = GetParam();
    host.countdownToFill = row.filled;
    const EventList startFirst = {startAt(0), pinValue(0, 0, kMode)};
    const EventList valueFirst = {pinValue(0, 0, kMode), startAt(0)};

    process(kBlock, (row.startFirst ? startFirst : valueFirst).head());

    std::vector<Entry> expected = {startEvent(0),
                                   streamingChanged(true),
                                   hostSetPinStreaming(0, 1, true),
                                   pinsChanged(0),
                                   streamingChanged(false),
                                   hostFill(row.filled),
                                   hostSetPinStreaming(0, 1, false)};
    expected.insert(expected.end(), row.production.begin(), row.production.end());
    EXPECT_EQ(seen(), expected);
    EXPECT_EQ(plugin->countdown(), row.countdownAfter);
    EXPECT_EQ(plugin->position(), 0);
    EXPECT_EQ(input.value, kMode);
    EXPECT_FALSE(output.isStreaming());
}

// The countdown limits how much of the 16 samples is produced. 40 gives one full call and leaves
// 24, with no sleep request; 16 gives a full call and 5 a call of only 5 samples, and both ask for
// sleep in the same block. At 0 or below the work routine isn't called at all, and -3 stays as it
// is.
INSTANTIATE_TEST_SUITE_P(
    Countdowns, FirstBlock,
    ::testing::Values(
        FirstBlockCase{"LongerThanTheBlock", 40, true, {routineA(16, 0, kEndsBlock)}, 24},
        FirstBlockCase{
            "LongerThanTheBlockValueFirst", 40, false, {routineA(16, 0, kEndsBlock)}, 24},
        FirstBlockCase{
            "EqualToTheBlock", 16, true, {routineA(16, 0, kEndsBlock), hostRequestSleep()}, 0},
        FirstBlockCase{
            "ShorterThanTheBlock", 5, false, {routineA(5, 0, kEndsBlock), hostRequestSleep()}, 0},
        FirstBlockCase{"Zero", 0, true, {hostRequestSleep()}, 0},
        FirstBlockCase{"Negative", -3, false, {hostRequestSleep()}, -3}),
    RowName());

// The first block leaves 100 - 16 = 84. In the second, 8 samples are spent before the value
// arrives, the host then refills the countdown to 10, and the last 8 samples leave 2. The output
// had already stopped, so streamingChanged isn't recorded again, though the host is still told.
TEST_F(StopsOnValue, LaterValueRestartsTheCountdownWithoutTellingTheOwnerAgain) {
    host.countdownToFill = 100;
    const EventList first = {startAt(0), pinValue(0, 0, 1)};
    process(kBlock, first.head());
    host.countdownToFill = 10;
    journal.clear();

    const EventList later = {pinValue(8, 0, 3)};
    process(kBlock, later.head());

    EXPECT_EQ(seen(),
              (std::vector<Entry>{routineA(8, 0, kEndsAtEvent), pinsChanged(8), hostFill(10),
                                  hostSetPinStreaming(8, 1, false), routineA(8, 8, kEndsBlock)}));
    EXPECT_EQ(plugin->countdown(), 2);
    EXPECT_EQ(plugin->position(), 8);
}

// Without a value the hook never runs, so nothing stops the output and no work routine is chosen.
// The second check reads all journal entries, not just the kinds seen() picks, so the idle block
// must leave no trace of any kind.
TEST_F(StopsOnValue, StartWithoutValueLeavesTheIdleRoutineWorkingAndNeverSleeps) {
    const EventList start = {startAt(0)};
    process(kBlock, start.head());
    EXPECT_EQ(seen(), (std::vector<Entry>{startEvent(0), streamingChanged(true),
                                          hostSetPinStreaming(0, 1, true)}));
    EXPECT_EQ(plugin->active(), kIdle);
    journal.clear();
    process(kBlock, nullptr);
    EXPECT_TRUE(journal.entries.empty());
}

TEST_F(StopsOnValue, StartAfterTheFirstValueStreamsTheWorkRoutineWithoutSleeping) {
    host.countdownToFill = 4;
    const EventList first = {pinValue(0, 0, 1)};
    process(kBlock, first.head());
    journal.clear();

    // A start event reports no pin change, so the hook doesn't run and the output keeps streaming.
    // The event cuts this block into 6 and 10 samples; the next block, without events, is one call
    // of 16.
    const EventList start = {startAt(6)};
    process(kBlock, start.head());
    process(kBlock, nullptr);

    // The countdown was spent in the first block; the segment before the start event is
    // produced in full all the same, and from the start on the work routine runs directly.
    EXPECT_EQ(seen(),
              (std::vector<Entry>{routineA(6, 0, kEndsAtEvent), startEvent(6),
                                  streamingChanged(true), hostSetPinStreaming(6, 1, true),
                                  routineA(10, 6, kEndsBlock), routineA(16, 0, kEndsBlock)}));
    EXPECT_EQ(plugin->active(), kWorkA);
}

} // namespace
} // namespace qx::unit
