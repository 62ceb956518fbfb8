// The plugin's pin registry: the ids registerPin hands out, the rules of registerPinWithId,
// setBuffer routing and the start event's announcements.

#include "support/EventList.h"
#include "support/ProbePlugin.h"
#include "support/RowName.h"

#include "qx/MpPinCodes.h"

#include <gtest/gtest.h>

#include <array>
#include <limits>
#include <optional>
#include <stdexcept>

namespace qx::unit {
namespace {

constexpr std::int32_t kMaxId = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kMinId = std::numeric_limits<std::int32_t>::min();

class PinRegistry : public ::testing::Test {
protected:
    // Must stay above plugin: the plugin records its own destruction here, so the journal has to
    // outlive it.
    Journal journal;
    PluginRef<> plugin = makePlugin(&journal);
};

struct NextIdCase {
    const char* name;
    std::vector<std::int32_t> taken;  // registered first, with registerPinWithId
    // An empty value means that registerPin must throw.
    std::optional<std::int32_t> next; // none: no id is left
};

class PinRegistryNextId : public PinRegistry, public ::testing::WithParamInterface<NextIdCase> {};

TEST_P(PinRegistryNextId, IsOneAboveTheLargestRegisteredId) {
    const NextIdCase& row = GetParam();
    // The registry keeps the address of each pin, so every pin has its own allocation; pins stored
    // directly in the vector would move when it grows.
    std::vector<std::unique_ptr<ProbePin>> taken;
    for (const std::int32_t id : row.taken) {
        // The second argument is the tag that marks the pin's journal entries; it does not set the
        // id.
        taken.push_back(std::make_unique<ProbePin>(journal, id, PinDirectionOut));
        plugin->registerPinWithId(id, *taken.back());
    }
    ProbePin pin(journal, 0, PinDirectionOut);
    if (row.next.has_value()) {
        plugin->registerPin(pin);
        // The largest id counts, not the latest: 5 and then 0 still give 6.
        EXPECT_EQ(pin.id(), *row.next);
        EXPECT_EQ(plugin->findPin(*row.next), &pin);
    } else {
        // One above the largest 32-bit value does not exist, so registration has to stop instead
        // of wrapping to a negative id.
        EXPECT_THROW(plugin->registerPin(pin), std::overflow_error);
        // Nothing was registered and the pin was left as it was.
        EXPECT_EQ(plugin->registrySize(), row.taken.size());
        // The id -1 and a null owner are what a pin shows before any registration, so the check
        // for a free id must come before the pin is written to.
        EXPECT_EQ(pin.id(), -1);
        EXPECT_EQ(pin.ownerPlugin(), nullptr);
    }
}

// Only an empty registry starts at 0. With negative ids alone the next one is not raised to 0:
// after -10 and -3 it is -2.
INSTANTIATE_TEST_SUITE_P(Ids, PinRegistryNextId,
                         ::testing::Values(NextIdCase{"EmptyRegistry", {}, 0},
                                           NextIdCase{"ZeroAndFive", {0, 5}, 6},
                                           NextIdCase{"FiveThenZero", {5, 0}, 6},
                                           NextIdCase{"OnlyNegativeFive", {-5}, -4},
                                           NextIdCase{"NegativesOnly", {-10, -3}, -2},
                                           NextIdCase{"LowestId", {kMinId}, kMinId + 1},
                                           NextIdCase{"BelowLargest", {kMaxId - 1}, kMaxId},
                                           NextIdCase{"LargestTaken", {3, kMaxId}, std::nullopt}),
                         RowName());

TEST_F(PinRegistry, RegisterPinNumbersPinsInRegistrationOrder) {
    // The tags 10 to 12 differ from the ids 0 to 2, so a tag cannot pass for an id.
    std::array<ProbePin, 3> pins = {ProbePin(journal, 10, PinDirectionIn),
                                    ProbePin(journal, 11, PinDirectionOut),
                                    ProbePin(journal, 12, PinDirectionIn)};
    for (ProbePin& pin : pins) {
        plugin->registerPin(pin);
    }
    for (std::int32_t id = 0; id < 3; ++id) {
        EXPECT_EQ(pins[static_cast<std::size_t>(id)].id(), id);
        EXPECT_EQ(plugin->findPin(id), &pins[static_cast<std::size_t>(id)]);
        EXPECT_EQ(pins[static_cast<std::size_t>(id)].ownerPlugin(), plugin.get());
    }
    // One above the last id and one below the first: both ends of the lookup by index must be
    // checked.
    EXPECT_EQ(plugin->findPin(3), nullptr);
    EXPECT_EQ(plugin->findPin(-1), nullptr);
}

// Ids 0, 1, 2 ... are found by index, others in the ordered registry; whatever the order of
// registration, every id finds its pin and an id never registered finds none.
TEST_F(PinRegistry, FindsEveryIdWhateverTheOrderOfRegistration) {
    // Id 2 arrives before 0 and 1, and 4 stays behind a gap because 3 is never registered. An
    // index that assumed ids to arrive in order would lose one of them.
    constexpr std::array<std::int32_t, 6> kIds = {2, 0, 7, -3, 1, 4};
    std::array<ProbePin, kIds.size()> pins = {
        ProbePin(journal, 0, PinDirectionIn), ProbePin(journal, 1, PinDirectionIn),
        ProbePin(journal, 2, PinDirectionIn), ProbePin(journal, 3, PinDirectionIn),
        ProbePin(journal, 4, PinDirectionIn), ProbePin(journal, 5, PinDirectionIn)};
    for (std::size_t i = 0; i < kIds.size(); ++i) {
        plugin->registerPinWithId(kIds[i], pins[i]);
    }
    for (std::size_t i = 0; i < kIds.size(); ++i) {
        EXPECT_EQ(plugin->findPin(kIds[i]), &pins[i]) << "id " << kIds[i];
    }
    // Covers the gap at 3, the space around 7, and the negative ids next to -3.
    for (const std::int32_t missing : {3, 5, 6, 8, -1, -2}) {
        EXPECT_EQ(plugin->findPin(missing), nullptr) << "id " << missing;
    }
}

// Registration writes id, owner and handler into the second pin although the id is taken, but the
// registry entry stays with the first. Looking at the pin alone therefore does not tell whether it
// can be reached.
TEST_F(PinRegistry, TakenIdKeepsItsFirstPinWhileTheSecondHoldsWhatRegistrationWrote) {
    constexpr std::int32_t kId = 4;
    ProbePin first(journal, 1, PinDirectionIn);
    ProbePin second(journal, 2, PinDirectionIn);
    plugin->registerPinWithId(kId, first, kHandlerOne);
    plugin->registerPinWithId(kId, second, kHandlerTwo);

    EXPECT_EQ(plugin->findPin(kId), &first);
    EXPECT_EQ(second.id(), kId);
    EXPECT_EQ(second.ownerPlugin(), plugin.get());
    EXPECT_EQ(second.pinHandler(), kHandlerTwo);

    journal.clear();
    std::array<float, 4> buffer{};
    // Buffers go by the registry entry, so the id that both pins carry leads only to the first.
    EXPECT_EQ(plugin->setBuffer(kId, buffer.data()), ResultOk);
    EXPECT_EQ(first.lastBuffer, buffer.data());
    EXPECT_EQ(second.lastBuffer, nullptr);
    const EventList events = {pinEvent(0, EventPinNotice3, kId)};
    plugin->startWorking(&ProbePlugin::workA);
    // A block of zero frames still delivers the event at offset 0.
    static_cast<IMpPlugin2*>(plugin.get())->process(0, events.head());
    // All entries carry tag 1 and the first handler. The handler runs after the pin's own reaction
    // and before the closing call.
    EXPECT_EQ(journal.only({Call::PinBefore, Call::PinOn, Call::PinAfter, Call::Handler}),
              (std::vector<Entry>{before(1, EventPinNotice3, 0), on(1, EventPinNotice3, 0),
                                  handler(1, EventPinNotice3, kId), after(1, EventPinNotice3, 0)}));
}

TEST_F(PinRegistry, OnePinRegisteredTwiceHoldsTwoIdsAndIsAnnouncedTwice) {
    ProbePin output(journal, 7, PinDirectionOut);
    plugin->registerPin(output);
    plugin->registerPin(output);
    // The pin remembers only its latest id, while the registry keeps both entries.
    EXPECT_EQ(output.id(), 1);
    EXPECT_EQ(plugin->findPin(0), &output);
    EXPECT_EQ(plugin->findPin(1), &output);
    journal.clear();
    plugin->onStartEvent();
    // Announcements go by registry entry and not by pin, so the same pin appears twice.
    EXPECT_EQ(journal.only({Call::PinAnnounce}), (std::vector<Entry>{announce(7), announce(7)}));
}

struct HandlerCase {
    const char* name;
    std::int32_t direction;
    PinHandler given;
    // What the pin offers if asked; it may be set in rows where it must not be used.
    PinHandler byDefault;
    PinHandler expected;
    // A question counts as behaviour too: a given handler settles the matter, so neither direction
    // nor default may be asked for.
    bool asksDirection;
    bool asksDefault;
};

class PinRegistryHandler : public PinRegistry, public ::testing::WithParamInterface<HandlerCase> {};

TEST_P(PinRegistryHandler, InputsWithoutHandlerTakeTheirDefaultAndNothingElseIsAsked) {
    const HandlerCase& row = GetParam();
    constexpr std::int32_t kTag = 3;
    ProbePin pin(journal, kTag, row.direction, row.byDefault);
    // A null handler here means that none was given, which starts the search for a default.
    plugin->registerPin(pin, row.given);
    EXPECT_EQ(pin.pinHandler(), row.expected);
    EXPECT_EQ(journal.count(Call::PinDirection), row.asksDirection ? 1 : 0);
    EXPECT_EQ(journal.count(Call::PinDefaultHandler), row.asksDefault ? 1 : 0);
}

// Neither input nor output: the default belongs to inputs alone, so such a pin is treated like an
// output and keeps no handler.
constexpr std::int32_t kOtherDirection = 7;

// With no handler given, the direction is asked first and the default only for an input. An input
// whose default is null has been asked both questions and ends without a handler.
INSTANTIATE_TEST_SUITE_P(
    Rules, PinRegistryHandler,
    ::testing::Values(HandlerCase{"InputTakesItsDefault", PinDirectionIn, nullptr, kHandlerOne,
                                  kHandlerOne, true, true},
                      HandlerCase{"InputWithoutDefaultKeepsNone", PinDirectionIn, nullptr, nullptr,
                                  nullptr, true, true},
                      HandlerCase{"OutputKeepsNone", PinDirectionOut, nullptr, kHandlerOne, nullptr,
                                  true, false},
                      HandlerCase{"OtherDirectionKeepsNone", kOtherDirection, nullptr, kHandlerOne,
                                  nullptr, true, false},
                      HandlerCase{"InputKeepsTheGivenHandler", PinDirectionIn, kHandlerTwo,
                                  kHandlerOne, kHandlerTwo, false, false},
                      HandlerCase{"OutputKeepsTheGivenHandler", PinDirectionOut, kHandlerTwo,
                                  kHandlerOne, kHandlerTwo, false, false}),
    RowName());

// --- setBuffer ----------------------------------------------------------------------------

TEST_F(PinRegistry, SetBufferWithoutSuchPinFailsAndTouchesNoPin) {
    std::array<float, 4> buffer{};
    // The registry is still empty here, the simplest case of an id without a pin.
    EXPECT_EQ(plugin->setBuffer(0, buffer.data()), ResultFail);
    ProbePin pin(journal, 0, PinDirectionOut);
    // Tag 0 but id 2, so a lookup that succeeds for 0 would be wrong.
    plugin->registerPinWithId(2, pin);
    journal.clear();
    // 0 and 1 lie in the gap below the registered id, 3 is just above it, -2 mirrors it, and the
    // largest value is far beyond any index.
    for (const std::int32_t id : {0, 1, 3, -2, kMaxId}) {
        EXPECT_EQ(static_cast<IMpPlugin*>(plugin.get())->setBuffer(id, buffer.data()), ResultFail);
        EXPECT_EQ(static_cast<IMpPlugin2*>(plugin.get())->setBuffer(id, buffer.data()), ResultFail);
    }
    // No pin may be called at all, not even to ask it something.
    EXPECT_TRUE(journal.entries.empty());
}

TEST_F(PinRegistry, SetBufferThroughEitherInterfaceReachesThePinWithThatId) {
    ProbePin zero(journal, 0, PinDirectionOut);
    ProbePin negative(journal, 1, PinDirectionOut);
    plugin->registerPinWithId(0, zero);
    // A negative id is as valid as any other and cannot be found by index, so this goes through
    // the ordered registry.
    plugin->registerPinWithId(-6, negative);
    std::array<float, 4> first{};
    std::array<float, 4> second{};
    EXPECT_EQ(static_cast<IMpPlugin*>(plugin.get())->setBuffer(-6, first.data()), ResultOk);
    EXPECT_EQ(negative.lastBuffer, first.data());
    // The second call comes through the other interface and replaces the buffer of the first,
    // which shows that both reach the same pin.
    EXPECT_EQ(static_cast<IMpPlugin2*>(plugin.get())->setBuffer(-6, second.data()), ResultOk);
    EXPECT_EQ(negative.lastBuffer, second.data());
    EXPECT_EQ(zero.lastBuffer, nullptr);
}

// --- onStartEvent -------------------------------------------------------------------------

TEST_F(PinRegistry, StartEventOnAnEmptyRegistryAnnouncesNothing) {
    plugin->onStartEvent();
    // The start event itself is recorded, with nothing after it.
    EXPECT_EQ(journal.entries, (std::vector<Entry>{startEvent(0)}));
}

// Registration order is 2, 0, -3, but the walk goes -3, 0, 2. The tags therefore come out as 30
// and then 20, with the input at id 0 passed over.
TEST_F(PinRegistry, StartEventAnnouncesOutputsOnlyInAscendingIdOrder) {
    ProbePin outputTwo(journal, 20, PinDirectionOut);
    ProbePin input(journal, 10, PinDirectionIn);
    ProbePin outputNegative(journal, 30, PinDirectionOut);
    plugin->registerPinWithId(2, outputTwo);
    plugin->registerPinWithId(0, input);
    plugin->registerPinWithId(-3, outputNegative);
    // Drops what registration recorded, so the direction count below covers the start event alone.
    journal.clear();
    plugin->onStartEvent();
    EXPECT_EQ(journal.only({Call::PinAnnounce}), (std::vector<Entry>{announce(30), announce(20)}));
    // Each of the three pins is asked once, the input included, since only the answer tells that
    // it needs no announcement.
    EXPECT_EQ(journal.count(Call::PinDirection), 3);
}

} // namespace
} // namespace qx::unit
