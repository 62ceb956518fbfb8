// The control pin: the value it takes from value events, its `updated` flag across the three
// passes, its handler, and the announcement of an output control pin.

#include "MpAudioPin.h"
#include "MpControlPin.h"
#include "support/EventList.h"
#include "support/ProbePlugin.h"
#include "support/RecordingHost.h"
#include "support/RowName.h"

#include "qx/MpPinCodes.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

namespace qx::unit {
namespace {

using EnumInput = MpControlPin<std::int32_t, PinDirectionIn, PinDatatypeEnum>;
using EnumOutput = MpControlPin<std::int32_t, PinDirectionOut, PinDatatypeEnum>;

// Shares no byte with the two patterns below, so any byte left over from the initial value can be
// told from a copied one.
constexpr std::int32_t kInitial = 0x01020304;
constexpr std::uint64_t kInlineBytes = 0x8877665544332211U;
const std::array<std::uint8_t, 8> kExternalBytes = {0xA1, 0xB2, 0xC3, 0xD4, 0xE5, 0xF6, 0x07, 0x18};

// The value whose first `count` bytes in memory come from `bytes` and the rest from kInitial.
std::int32_t overlaid(const void* bytes, std::size_t count) {
    // Copying in memory order makes the expected value right for either byte order. On a
    // little-endian machine one inline byte turns 0x01020304 into 0x01020311, and two external
    // bytes turn it into 0x0102B2A1. `count` must not exceed 4, or the copy would run past
    // `value`.
    std::int32_t value = kInitial;
    std::memcpy(&value, bytes, count);
    return value;
}

// A new pin starts at value 0 with the flag clear, and rawData points at the member itself, so
// whoever reads through it sees the current value.
TEST(ControlPin, ReportsItsCodes) {
    const EnumInput input;
    EXPECT_EQ(input.datatype(), PinDatatypeEnum);
    EXPECT_EQ(input.direction(), PinDirectionIn);
    EXPECT_EQ(input.defaultHandler(), nullptr);
    EXPECT_EQ(input.rawSize(), 4);
    EXPECT_EQ(input.rawData(), &input.value);
    EXPECT_EQ(input.value, 0);
    EXPECT_FALSE(input.updated);
    EXPECT_EQ(EnumOutput().direction(), PinDirectionOut);
}

// `size` is the byte count the event claims, which may differ from the four bytes the pin holds,
// and `external` chooses whether the event also carries a pointer to bytes elsewhere.
struct ValueCase {
    const char* name;
    std::int32_t type;
    std::int32_t size;
    bool external;
    std::int32_t expected;
    bool updated;
};

class ControlPinValue : public ::testing::TestWithParam<ValueCase> {};

// Runs the pass before and the pass after by hand on one event. The first takes the bytes and
// raises `updated`; the second lowers the flag again and must leave the value alone.
TEST_P(ControlPinValue, TakesTheValueBytesOfValueEventsOnly) {
    const ValueCase& row = GetParam();
    EnumInput pin;
    pin.value = kInitial;
    // The inline bytes are filled in for each row, even one with an external pointer, so the
    // external rows prove that the pointer takes precedence.
    const EventList events = {
        Ev{0, row.type, 0, row.size, kInlineBytes, row.external ? kExternalBytes.data() : nullptr}};

    pin.beforeEvent(events.head());
    EXPECT_EQ(pin.value, row.expected);
    EXPECT_EQ(pin.updated, row.updated);
    pin.afterEvent(events.head());
    EXPECT_FALSE(pin.updated);
    EXPECT_EQ(pin.value, row.expected);
}

// The byte count is limited to 0 through 4: a count of 8 copies four bytes, and -1 copies none. A
// value event still sets `updated` when nothing was copied, so the flag means that a value event
// arrived, not that the value differs. External bytes are used at a count of 2 as well, so the
// choice of source rests on the pointer and not on the size.
INSTANTIATE_TEST_SUITE_P(
    Events, ControlPinValue,
    ::testing::Values(
        ValueCase{"FourInlineBytes", EventPinValue, 4, false, overlaid(&kInlineBytes, 4), true},
        ValueCase{"ExternalBytesWinOverInline", EventPinValue, 4, true,
                  overlaid(kExternalBytes.data(), 4), true},
        ValueCase{"ExternalBytesEvenWhenFew", EventPinValue, 2, true,
                  overlaid(kExternalBytes.data(), 2), true},
        ValueCase{"OneInlineByteReplacesTheFirstByteOnly", EventPinValue, 1, false,
                  overlaid(&kInlineBytes, 1), true},
        ValueCase{"EightBytesGiveTheFirstFour", EventPinValue, 8, false, overlaid(&kInlineBytes, 4),
                  true},
        ValueCase{"NoBytes", EventPinValue, 0, false, kInitial, true},
        ValueCase{"NegativeCountTakesNothing", EventPinValue, -1, false, kInitial, true},
        ValueCase{"Notice1LeavesTheValue", EventPinNotice1, 4, false, kInitial, false},
        ValueCase{"Notice2LeavesTheValue", EventPinNotice2, 4, true, kInitial, false},
        ValueCase{"Notice3LeavesTheValue", EventPinNotice3, 4, false, kInitial, false},
        ValueCase{"StartLeavesTheValue", EventStart, 4, false, kInitial, false},
        ValueCase{"UnknownTypeLeavesTheValue", 99, 4, false, kInitial, false}),
    RowName());

// The flag is lowered by the value event that corresponds to it and not by other events in the
// same group. If a notice cleared it, code running later in that group would miss the new value.
TEST(ControlPin, AfterEventOfAnotherTypeLeavesUpdatedSet) {
    EnumInput pin;
    const EventList events = {pinValue(0, 0, 5), pinEvent(0, EventPinNotice1, 0),
                              pinEvent(0, EventPinNotice3, 0)};
    pin.beforeEvent(&events[0]);
    pin.afterEvent(&events[1]);
    pin.afterEvent(&events[2]);
    EXPECT_TRUE(pin.updated);
    pin.afterEvent(&events[0]);
    EXPECT_FALSE(pin.updated);
}

TEST(ControlPin, TakeRawValueNeverWritesPastTheValue) {
    // Read from a buffer larger than the value: any byte beyond the fourth would land on the
    // flag that follows the value, or further.
    std::array<std::uint8_t, 64> bytes{};
    bytes.fill(0xFF);
    // Sizes just above, at twice and far above the four bytes of the value. A fresh pin for each
    // keeps one round from hiding the next, and four bytes of 0xFF read as -1.
    for (const std::int32_t size : {5, 8, 64}) {
        EnumInput pin;
        pin.takeRawValue(size, bytes.data());
        EXPECT_EQ(pin.value, -1);
        // Read as a byte: a bool holding a stray 0xFF need not test as true.
        unsigned char updatedByte = 0xAA;
        std::memcpy(&updatedByte, &pin.updated, 1);
        EXPECT_EQ(updatedByte, 0) << "byte count " << size;
    }
}

// Replaces takeRawValue, as a derived control pin may.
class RecordingValuePin final : public EnumInput {
public:
    // Stores the arguments and does not call the base, so the value stays as it was and the test
    // sees exactly what beforeEvent passed on.
    void takeRawValue(std::int32_t size, const void* data) noexcept override {
        sizes.push_back(size);
        sources.push_back(data);
    }
    std::vector<std::int32_t> sizes;
    std::vector<const void*> sources;
};

// beforeEvent hands over the size as the event states it, 6 included, although the pin holds four
// bytes. The limit is therefore applied inside takeRawValue, and a class that replaces it must do
// its own limiting. The source is the event's inline storage for the first event and the external
// pointer for the second.
TEST(ControlPin, BeforeEventCallsTheReplaceableTakeRawValue) {
    RecordingValuePin pin;
    const EventList events = {Ev{0, EventPinValue, 0, 3, kInlineBytes},
                              Ev{0, EventPinValue, 0, 6, 0, kExternalBytes.data()}};
    pin.beforeEvent(&events[0]);
    pin.beforeEvent(&events[1]);
    EXPECT_EQ(pin.sizes, (std::vector<std::int32_t>{3, 6}));
    EXPECT_EQ(pin.sources, (std::vector<const void*>{events[0].inlineData, kExternalBytes.data()}));
    EXPECT_EQ(pin.value, 0);
}

// No host is attached here; a test that needs one calls setHost itself, and the others rely on its
// absence.
class ControlPinOwned : public ::testing::Test {
protected:
    Journal journal;
    RecordingHost host{journal};
    PluginRef<> plugin = makePlugin(&journal);
};

// All four events share position 4 and form one group. The value event comes last in the list, yet
// value and flag are both in place when the pins-changed call runs, and the flag is down again
// once process returns.
TEST_F(ControlPinOwned, HandlerRunsForEveryPinEventTypeWithTheValuesOfTheGroupTaken) {
    EnumInput pin;
    plugin->registerPinWithId(2, pin, kHandlerOne);
    plugin->startWorking(&ProbePlugin::workA);
    bool updatedAtPinsChanged = false;
    std::int32_t valueAtPinsChanged = 0;
    // Copies the state out at the moment of the call, since `updated` is already cleared by the
    // time the test could look at the pin. The lambda refers to locals, so it must not run after
    // the test body ends.
    plugin->pinsChangedAction = [&] {
        updatedAtPinsChanged = pin.updated;
        valueAtPinsChanged = pin.value;
    };
    const EventList events = {pinEvent(4, EventPinNotice1, 2), pinEvent(4, EventPinNotice2, 2),
                              pinEvent(4, EventPinNotice3, 2), pinValue(4, 2, 41)};
    static_cast<IMpPlugin2*>(plugin.get())->process(8, events.head());

    // The first argument of `handler` is the handler's number and the last is the pin id, here 2
    // as registered.
    EXPECT_EQ(journal.only({Call::Handler}),
              (std::vector<Entry>{handler(1, EventPinNotice1, 2), handler(1, EventPinNotice2, 2),
                                  handler(1, EventPinNotice3, 2), handler(1, EventPinValue, 2)}));
    EXPECT_TRUE(updatedAtPinsChanged);
    EXPECT_EQ(valueAtPinsChanged, 41);
    EXPECT_FALSE(pin.updated);
    EXPECT_EQ(pin.value, 41);
}

// Whether a pin takes part in the second pass is resolved when it is registered: a pin of the
// framework's whose onEvent is the base's takes part only with a handler; a pin class with an
// onEvent of its own always does. A lone event, which takes the straight path, shows it.
struct SecondPassCase {
    const char* name;
    bool ownOnEvent;
    // Null registers the pin without a handler.
    PinHandler handler;
    bool takesPart;
    std::vector<Entry> expected;
};

class ControlPinSecondPass : public ControlPinOwned,
                             public ::testing::WithParamInterface<SecondPassCase> {};

// Both kinds of pin are built but one is registered, so its id is 0 in each row. In the expected
// entries the 1 of `on` is the number given to the probe pin, while the 1 of `handler` names the
// handler.
TEST_P(ControlPinSecondPass, IsResolvedAtRegistration) {
    const SecondPassCase& row = GetParam();
    EnumInput control;
    ProbePin own(journal, 1, PinDirectionIn);
    // The cast gives both branches the common base type, so the result is a reference to the
    // chosen pin and not a sliced copy.
    MpPinBase& pin = row.ownOnEvent ? static_cast<MpPinBase&>(own) : control;
    plugin->registerPin(pin, row.handler);
    plugin->startWorking(&ProbePlugin::workA);
    EXPECT_EQ(pin.takesSecondPass(), row.takesPart);
    const EventList events = {pinEvent(4, EventPinNotice1, 0)};
    static_cast<IMpPlugin2*>(plugin.get())->process(8, events.head());
    EXPECT_EQ(journal.only({Call::Handler, Call::PinOn}), row.expected);
}

// In the last row the pin's own onEvent is entered before the handler, so a handler runs after the
// pin has seen the event.
INSTANTIATE_TEST_SUITE_P(
    Pins, ControlPinSecondPass,
    ::testing::Values(
        SecondPassCase{"FrameworkPinWithoutHandlerIsPassedOver", false, nullptr, false, {}},
        SecondPassCase{
            "FrameworkPinWithHandler", false, kHandlerOne, true, {handler(1, EventPinNotice1, 0)}},
        SecondPassCase{
            "OwnOnEventWithoutHandler", true, nullptr, true, {on(1, EventPinNotice1, 4)}},
        SecondPassCase{"OwnOnEventWithHandler",
                       true,
                       kHandlerOne,
                       true,
                       {on(1, EventPinNotice1, 4), handler(1, EventPinNotice1, 0)}}),
    RowName());

TEST(AudioPin, WithoutHandlerIsPassedOverInTheSecondPass) {
    Journal journal;
    PluginRef<> plugin = makePlugin(&journal);
    AudioOutPin output;
    plugin->registerPin(output);
    EXPECT_FALSE(output.takesSecondPass());
}

// Calls the second pass alone. The event carries 9, but the value stays 0 because bytes are taken
// in beforeEvent and not in onEvent.
TEST_F(ControlPinOwned, WithoutHandlerOnEventDoesNothing) {
    EnumInput pin;
    plugin->registerPin(pin);
    ASSERT_EQ(pin.pinHandler(), nullptr);
    const EventList events = {pinValue(0, 0, 9)};
    pin.onEvent(events.head());
    EXPECT_TRUE(journal.entries.empty());
    EXPECT_EQ(pin.value, 0);
}

// Registration order gives the input id 0 and the output id 1, so the single expected call reads
// position 9, pin 1, four bytes. Distinct values in the two pins keep them from being mistaken for
// each other.
TEST_F(ControlPinOwned, OutputAnnouncesItsValueAtTheBlockPosition) {
    ASSERT_EQ(plugin->setHost(host.unknown()), ResultOk);
    EnumInput input;
    EnumOutput output;
    plugin->registerPin(input);
    plugin->registerPin(output);
    output.value = 12;
    input.value = 13;
    plugin->setPosition(9);
    journal.clear();

    plugin->onStartEvent();

    // The input is never asked to send its value.
    EXPECT_EQ(journal.only({Call::HostSetPinValue}),
              (std::vector<Entry>{hostSetPinValue(9, 1, 4)}));
    // Compares addresses: the host is given the pin's own storage, with no temporary in between.
    EXPECT_EQ(host.lastValueData(), &output.value);
}

struct SendCase {
    const char* name;
    std::int32_t argument;
    std::int32_t blockPosition;
    std::int32_t reported;
};

class ControlPinSend : public ControlPinOwned, public ::testing::WithParamInterface<SendCase> {};

// Three bytes are sent from a separate array although the pin's value has four, which shows that
// size and pointer are passed on as given and not replaced by rawSize and rawData.
TEST_P(ControlPinSend, MinusOneStandsForTheOwnersBlockPosition) {
    const SendCase& row = GetParam();
    ASSERT_EQ(plugin->setHost(host.unknown()), ResultOk);
    EnumOutput output;
    plugin->registerPinWithId(6, output);
    plugin->setPosition(row.blockPosition);
    journal.clear();
    const std::array<std::uint8_t, 3> bytes = {1, 2, 3};

    EXPECT_EQ(output.sendValueToHost(3, bytes.data(), row.argument), ResultOk);

    EXPECT_EQ(journal.entries, (std::vector<Entry>{hostSetPinValue(row.reported, 6, 3)}));
    EXPECT_EQ(host.lastValueData(), bytes.data());
}

// The same rule as for the audio pin's streaming position: -1 becomes the owner's 17, while 0, -2
// and 30 reach the host unchanged.
INSTANTIATE_TEST_SUITE_P(Positions, ControlPinSend,
                         ::testing::Values(SendCase{"DefaultIsBlockPosition", -1, 17, 17},
                                           SendCase{"ZeroStaysZero", 0, 17, 0},
                                           SendCase{"OtherNegativePassesOn", -2, 17, -2},
                                           SendCase{"PositivePassesOn", 30, 17, 30}),
                         RowName());

// A registered pin whose plugin has no host and a pin with no plugin at all give the same
// ResultFail. The announcement has no result to return, so it passes over the absent host
// silently.
TEST_F(ControlPinOwned, WithoutHostSendingIsSkipped) {
    EnumOutput output;
    plugin->registerPin(output);
    EXPECT_EQ(output.sendValueToHost(output.rawSize(), output.rawData()), ResultFail);
    output.announceInitialState();
    EnumOutput unregistered;
    EXPECT_EQ(unregistered.sendValueToHost(unregistered.rawSize(), unregistered.rawData()),
              ResultFail);
    EXPECT_TRUE(journal.entries.empty());
}

} // namespace
} // namespace qx::unit
