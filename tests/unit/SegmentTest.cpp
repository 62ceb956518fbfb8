// Cutting a block at its event offsets and delivering each group of events in three passes,
// seen through a plugin whose work routine is active, so every segment is one routine call.

#include "support/EventList.h"
#include "support/ProbePlugin.h"
#include "support/RowName.h"

#include "qx/MpPinCodes.h"

#include <gtest/gtest.h>

#include <vector>

namespace qx::unit {
namespace {

// Runs single blocks through process and compares, in exact order, what the probe pins, the
// plugin's hooks and workA wrote to a shared journal. The fixture registers two pins, makes workA
// active and leaves a stale position; a table row then supplies the events and the entries they
// must produce. The first suite covers where a block is cut and how a group is delivered, the
// second what happens when a hook moves the position between two passes of one group.
constexpr std::int32_t V = EventPinValue;
constexpr std::int32_t N1 = EventPinNotice1;
constexpr std::int32_t N2 = EventPinNotice2;
constexpr std::int32_t N3 = EventPinNotice3;
// An event of either unknown type leaves no journal entry of its own, yet its offset still cuts
// the block: at offset 10 in a block of 32 the routine is called for 10 and then 22 samples.
constexpr std::int32_t kUnknownBelow = 99;
constexpr std::int32_t kUnknownAbove = 105;
// The fixture registers pins 0 and 1 only, so an event for this number reaches no pin.
constexpr std::int32_t kUnregisteredPin = 9;
// Where blockPosition stands before each block, to show that process starts from 0.
constexpr std::int32_t kStalePosition = 9;

// The passes of one pin event alone at its position.
std::vector<Entry> alone(std::int32_t tag, std::int32_t type, std::int32_t at) {
    std::vector<Entry> passes = {before(tag, type, at), on(tag, type, at)};
    // Notice 3 reports no change, so its list has three entries; alone(0, V, 10) has four: before,
    // on, pinsChanged, after. The change entry has to stand between on and after, because the
    // change is reported once the second pass is over and before the third begins.
    if (type != N3) {
        passes.push_back(pinsChanged(at));
    }
    passes.push_back(after(tag, type, at));
    return passes;
}

// Flattens the lists in the order given, so that a row can mix results of alone with literal
// entries.
std::vector<Entry> join(std::initializer_list<std::vector<Entry>> parts) {
    std::vector<Entry> joined;
    for (const auto& part : parts) {
        joined.insert(joined.end(), part.begin(), part.end());
    }
    return joined;
}

struct SegmentCase {
    const char* name;
    std::int32_t blockLength;
    std::vector<Ev> events;
    std::vector<Entry> expected;
    // Start of the last segment, not the end of the block: 64 samples with an event at 20 leave
    // 20. An uncut block leaves 0, and so does one of negative length, so the stale position has
    // to be replaced even when no routine runs.
    std::int32_t positionAfter;
};

// Two input pins and the work routine active, so every segment is one call of workA.
template <class Row> class SegmentFixture : public ::testing::TestWithParam<Row> {
protected:
    // Pins are registered in the order of their tags, since events address a pin by number and
    // entries show its tag. Clearing the journal comes last, so that entries made while setting up
    // can't turn up in a comparison.
    void SetUp() override {
        plugin->registerPin(pinZero);
        plugin->registerPin(pinOne);
        plugin->startWorking(&ProbePlugin::workA);
        plugin->setPosition(kStalePosition);
        journal.clear();
    }

    // Members are destroyed in reverse order, so the plugin reference goes first and the journal,
    // which the pins and the plugin are given, goes last.
    Journal journal;
    ProbePin pinZero{journal, 0, PinDirectionIn};
    ProbePin pinOne{journal, 1, PinDirectionIn};
    PluginRef<> plugin = makePlugin(&journal);
};

class BlockSegments : public SegmentFixture<SegmentCase> {};

TEST_P(BlockSegments, CutsAtEventOffsetsAndDeliversEachGroupInThreePasses) {
    const SegmentCase& row = GetParam();
    const EventList events(row.events);
    static_cast<IMpPlugin2*>(plugin.get())->process(row.blockLength, events.head());

    EXPECT_EQ(journal.only({Call::Routine, Call::PinBefore, Call::PinOn, Call::PinAfter,
                            Call::PinsChanged, Call::StartEvent}),
              row.expected);
    EXPECT_EQ(plugin->position(), row.positionAfter);
    // Has to hold even where the last routine call saw kEndsAtEvent, as in a block of 64 whose
    // only events lie at 64: the flag seen during a segment is not the one left when process
    // returns.
    EXPECT_TRUE(plugin->endsBlock());
}

// An event at or past the end of a non-empty block isn't delivered, but the last segment still
// ends at an event: with 32 samples and events at 10 and 40 the calls are 10 and 22, both with
// kEndsAtEvent. In an empty block an event at 5 is taken at 0 instead. The head of a group is
// taken even if it lies below the position, while later events join only at the position itself:
// -3 then 0 form one group at 0, but 20 then 5 form two groups, both delivered at 20.
INSTANTIATE_TEST_SUITE_P(
    Blocks, BlockSegments,
    ::testing::Values(
        SegmentCase{"NoEvents", 64, {}, {routineA(64, 0, kEndsBlock)}, 0},
        SegmentCase{"EventAtZero",
                    64,
                    {pinValue(0, 0, 5)},
                    join({alone(0, V, 0), {routineA(64, 0, kEndsBlock)}}),
                    0},
        SegmentCase{"OnlyEventAtTheBlockEndStaysUndelivered",
                    64,
                    {pinValue(64, 0, 5), pinValue(64, 1, 6)},
                    {routineA(64, 0, kEndsAtEvent)},
                    0},
        SegmentCase{"EventBeyondTheBlockLiesAtItsEnd",
                    64,
                    {pinValue(100, 0, 5)},
                    {routineA(64, 0, kEndsAtEvent)},
                    0},
        SegmentCase{"EventBeyondTheBlockAfterACut",
                    32,
                    {pinValue(10, 0, 1), pinValue(40, 1, 2)},
                    join({{routineA(10, 0, kEndsAtEvent)},
                          alone(0, V, 10),
                          {routineA(22, 10, kEndsAtEvent)}}),
                    10},
        SegmentCase{"EmptyBlock", 0, {}, {routineA(0, 0, kEndsBlock)}, 0},
        SegmentCase{"EmptyBlockDeliversItsEvents",
                    0,
                    {pinValue(0, 0, 1), pinEvent(0, N3, 1)},
                    {before(0, V, 0), before(1, N3, 0), on(0, V, 0), on(1, N3, 0), pinsChanged(0),
                     after(0, V, 0), after(1, N3, 0), routineA(0, 0, kEndsBlock)},
                    0},
        SegmentCase{"EmptyBlockTakesALaterEventAtItsEnd",
                    0,
                    {pinValue(5, 0, 1)},
                    join({alone(0, V, 0), {routineA(0, 0, kEndsBlock)}}),
                    0},
        SegmentCase{"NegativeLengthDoesNothing", -5, {pinValue(0, 0, 1), startAt(0)}, {}, 0},
        SegmentCase{"NegativeLengthWithoutEventsDoesNothing", -1, {}, {}, 0},
        SegmentCase{"UnknownTypeOnlyCuts",
                    32,
                    {Ev{10, kUnknownBelow, 0}},
                    {routineA(10, 0, kEndsAtEvent), routineA(22, 10, kEndsBlock)},
                    10},
        SegmentCase{"UnknownTypeKeepsItsGroupTogether",
                    32,
                    {Ev{10, kUnknownAbove, 0}, pinValue(10, 0, 1)},
                    join({{routineA(10, 0, kEndsAtEvent)},
                          alone(0, V, 10),
                          {routineA(22, 10, kEndsBlock)}}),
                    10},
        SegmentCase{"EventBelowThePositionIsDeliveredThereInAGroupOfItsOwn",
                    64,
                    {pinValue(20, 0, 1), pinValue(5, 1, 2)},
                    join({{routineA(20, 0, kEndsAtEvent)},
                          alone(0, V, 20),
                          alone(1, V, 20),
                          {routineA(44, 20, kEndsBlock)}}),
                    20},
        SegmentCase{"TwoEventsBelowThePositionFormTwoGroups",
                    64,
                    {pinValue(20, 0, 1), pinValue(5, 0, 2), pinValue(5, 1, 3)},
                    join({{routineA(20, 0, kEndsAtEvent)},
                          alone(0, V, 20),
                          alone(0, V, 20),
                          alone(1, V, 20),
                          {routineA(44, 20, kEndsBlock)}}),
                    20},
        SegmentCase{"NegativeOffsetHeadsAGroupAtTheCurrentPosition",
                    16,
                    {pinValue(-3, 0, 1), pinValue(0, 1, 2)},
                    {before(0, V, 0), before(1, V, 0), on(0, V, 0), on(1, V, 0), pinsChanged(0),
                     after(0, V, 0), after(1, V, 0), routineA(16, 0, kEndsBlock)},
                    0},
        SegmentCase{"TwoPinsAtOneOffset",
                    64,
                    {pinValue(8, 0, 1), pinValue(8, 1, 2)},
                    {routineA(8, 0, kEndsAtEvent), before(0, V, 8), before(1, V, 8), on(0, V, 8),
                     on(1, V, 8), pinsChanged(8), after(0, V, 8), after(1, V, 8),
                     routineA(56, 8, kEndsBlock)},
                    8},
        SegmentCase{"UnregisteredPinStillCountsAsAChange",
                    16,
                    {pinValue(0, kUnregisteredPin, 1)},
                    {pinsChanged(0), routineA(16, 0, kEndsBlock)},
                    0},
        SegmentCase{"Notice3IsDeliveredButNoChange",
                    16,
                    {pinEvent(0, N3, 0)},
                    join({alone(0, N3, 0), {routineA(16, 0, kEndsBlock)}}),
                    0},
        SegmentCase{"Notice1IsAChange",
                    16,
                    {pinEvent(0, N1, 1)},
                    join({alone(1, N1, 0), {routineA(16, 0, kEndsBlock)}}),
                    0},
        SegmentCase{
            "Notice2IsAChange",
            16,
            {pinEvent(3, N2, 0)},
            join({{routineA(3, 0, kEndsAtEvent)}, alone(0, N2, 3), {routineA(13, 3, kEndsBlock)}}),
            3},
        SegmentCase{"ValueAndNoticeForOnePinChangeOnce",
                    16,
                    {pinValue(0, 0, 1), pinEvent(0, N1, 0)},
                    {before(0, V, 0), before(0, N1, 0), on(0, V, 0), on(0, N1, 0), pinsChanged(0),
                     after(0, V, 0), after(0, N1, 0), routineA(16, 0, kEndsBlock)},
                    0},
        SegmentCase{"StartEventTakesItsPlaceInTheSecondPass",
                    16,
                    {pinValue(4, 0, 1), startAt(4), pinValue(4, 1, 2)},
                    {routineA(4, 0, kEndsAtEvent), before(0, V, 4), before(1, V, 4), on(0, V, 4),
                     startEvent(4), on(1, V, 4), pinsChanged(4), after(0, V, 4), after(1, V, 4),
                     routineA(12, 4, kEndsBlock)},
                    4},
        SegmentCase{"StartEventsAreNoChange",
                    16,
                    {startAt(0), startAt(0)},
                    {startEvent(0), startEvent(0), routineA(16, 0, kEndsBlock)},
                    0},
        SegmentCase{"GroupsAtSeveralOffsets",
                    64,
                    {pinValue(10, 0, 1), pinValue(10, 1, 1), pinEvent(30, N3, 0)},
                    join({{routineA(10, 0, kEndsAtEvent), before(0, V, 10), before(1, V, 10),
                           on(0, V, 10), on(1, V, 10), pinsChanged(10), after(0, V, 10),
                           after(1, V, 10), routineA(20, 10, kEndsAtEvent)},
                          alone(0, N3, 30),
                          {routineA(34, 30, kEndsBlock)}}),
                    30},
        SegmentCase{
            "LastGroupAtTheFinalSample",
            16,
            {pinValue(15, 1, 1)},
            join({{routineA(15, 0, kEndsAtEvent)}, alone(1, V, 15), {routineA(1, 15, kEndsBlock)}}),
            15}),
    RowName());

// A hook that moves blockPosition changes which events the group holds from the next pass on:
// each pass takes the run of events that lie at the current position.
struct MovedGroupCase {
    const char* name;
    std::vector<Ev> events;
    std::vector<Entry> expected;
};

class HookMovesThePosition : public SegmentFixture<MovedGroupCase> {};

TEST_P(HookMovesThePosition, LaterPassesTakeTheRunAtTheNewPosition) {
    const MovedGroupCase& row = GetParam();
    // The hook runs after the second pass, so the third pass is the first to see the new position.
    // The condition holds for the group at 10 alone; the call made for a group at 20 moves
    // nothing.
    plugin->pinsChangedAction = [this] {
        if (plugin->position() == 10) {
            plugin->setPosition(20);
        }
    };
    const EventList events(row.events);
    static_cast<IMpPlugin2*>(plugin.get())->process(64, events.head());

    EXPECT_EQ(journal.only(
                  {Call::Routine, Call::PinBefore, Call::PinOn, Call::PinAfter, Call::PinsChanged}),
              row.expected);
}

// The move changes the position, not the number of samples still to produce: 10 of 64 were
// produced before the group, so the last call gets 54 samples although it starts at 20. In the
// second row the event left behind has already had its first two passes at 10 and goes through
// both again at 20, this time followed by the third.
INSTANTIATE_TEST_SUITE_P(
    Hooks, HookMovesThePosition,
    ::testing::Values(
        // Alone at 10; after the move the third pass also takes the event at 20.
        MovedGroupCase{"LoneEventTakesInTheRunThere",
                       {pinValue(10, 0, 1), pinValue(20, 1, 2)},
                       {routineA(10, 0, kEndsAtEvent), before(0, V, 10), on(0, V, 10),
                        pinsChanged(10), after(0, V, 20), after(1, V, 20),
                        routineA(54, 20, kEndsBlock)}},
        // Two at 10; after the move the third pass holds only the head, and the second
        // event heads a group of its own at 20 with the event that lies there.
        MovedGroupCase{"GroupLosesTheEventsLeftBehind",
                       {pinValue(10, 0, 1), pinValue(10, 1, 2), pinValue(20, 0, 3)},
                       {routineA(10, 0, kEndsAtEvent), before(0, V, 10), before(1, V, 10),
                        on(0, V, 10), on(1, V, 10), pinsChanged(10), after(0, V, 20),
                        before(1, V, 20), before(0, V, 20), on(1, V, 20), on(0, V, 20),
                        pinsChanged(20), after(1, V, 20), after(0, V, 20),
                        routineA(54, 20, kEndsBlock)}}),
    RowName());

} // namespace
} // namespace qx::unit
