// What a plugin author declares beyond the module's own pins: the audio input, the float,
// int and bool control pins, the named sleep policies and the one-line class registration.

#include "MpAudioPin.h"
#include "MpControlPin.h"
#include "MpPluginClass.h"
#include "support/EventList.h"
#include "support/ProbePlugin.h"
#include "support/RecordingHost.h"
#include "support/RowName.h"

#include "qx/MpPinCodes.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cstring>
#include <type_traits>
#include <vector>

namespace qx::unit {
namespace {

// Drives pins and plugins directly and compares what they hold, and what they tell the host, with
// expected values and journal entries. The fixture attaches its plugin to the recording host
// before each test body, so its tests clear the journal to drop what the setup left, then act and
// read it through a filter on call kinds. Control inputs are tested without a plugin, by handing
// one event straight to the pin, and the class registration through the factory. Journal, host and
// plugin must keep their order, since members are destroyed in reverse and the plugin has to go
// first.
class AuthorPins : public ::testing::Test {
protected:
    // A failed ASSERT here keeps the test body from running, so no test goes on with a plugin that
    // has no host.
    void SetUp() override { ASSERT_EQ(plugin->setHost(host.unknown()), ResultOk); }
    void process(std::int32_t blockLength, const MpEventRecord* events = nullptr) {
        static_cast<IMpPlugin2*>(plugin.get())->process(blockLength, events);
    }

    Journal journal;
    RecordingHost host{journal};
    PluginRef<> plugin = makePlugin(&journal);
};

TEST_F(AuthorPins, AudioInputTakesTheHostsBufferAndNeverTalksToTheHost) {
    AudioInPin input;
    AudioOutPin output;
    // Registration order gives the pin numbers: the input becomes 0, the index that setBuffer uses
    // below, and the output becomes 1.
    plugin->registerPin(input);
    plugin->registerPin(output);
    EXPECT_EQ(input.datatype(), PinDatatypeAudio);
    EXPECT_EQ(input.direction(), PinDirectionIn);
    EXPECT_EQ(input.pinHandler(), nullptr);
    EXPECT_EQ(input.buffer(), nullptr);
    static_assert(std::is_same_v<decltype(input.buffer()), const float*>,
                  "a plugin reads its input and cannot write into the host's buffer");

    std::array<float, 8> samples{};
    ASSERT_EQ(plugin->setBuffer(0, samples.data()), ResultOk);
    EXPECT_EQ(input.buffer(), samples.data());
    journal.clear();

    // The start event announces the output alone.
    plugin->onStartEvent();
    // The entry reads position 0, pin 1, streaming on; an announcement by the input would add one
    // for pin 0.
    EXPECT_EQ(journal.only({Call::HostSetPinStreaming, Call::HostSetPinValue}),
              (std::vector<Entry>{hostSetPinStreaming(0, 1, true)}));
}

// The value an input holds after one value event with `size` bytes.
template <class Pin> decltype(Pin::value) afterValueEvent(std::int32_t size, std::uint64_t bytes) {
    Pin pin;
    const EventList events = {Ev{0, EventPinValue, 0, size, bytes}};
    pin.beforeEvent(events.head());
    // The pin counts as updated even for size 0, where no byte reaches the value.
    EXPECT_TRUE(pin.updated);
    return pin.value;
}

TEST(AuthorControlPins, ReportTheirOwnDatatypeCodesApartFromTheContracts) {
    EXPECT_EQ(FloatInPin().datatype(), kPinDatatypeFloat);
    EXPECT_EQ(IntInPin().datatype(), kPinDatatypeInt);
    EXPECT_EQ(BoolInPin().datatype(), kPinDatatypeBool);
    EXPECT_EQ(EnumInPin().datatype(), PinDatatypeEnum);
    for (const std::int32_t code : {kPinDatatypeFloat, kPinDatatypeInt, kPinDatatypeBool}) {
        EXPECT_NE(code, PinDatatypeAudio);
        EXPECT_NE(code, PinDatatypeEnum);
    }
    EXPECT_EQ(FloatInPin().direction(), PinDirectionIn);
    EXPECT_EQ(FloatOutPin().direction(), PinDirectionOut);
    EXPECT_EQ(BoolOutPin().direction(), PinDirectionOut);
    EXPECT_EQ(IntOutPin().direction(), PinDirectionOut);
    // Every kind travels as four bytes.
    EXPECT_EQ(FloatInPin().rawSize(), 4);
    EXPECT_EQ(IntInPin().rawSize(), 4);
    EXPECT_EQ(BoolInPin().rawSize(), 4);
}

TEST(AuthorControlPins, FloatTakesTheExactBitsSent) {
    // Read as IEEE floats these are 0.5, a quiet NaN, a signalling NaN, negative infinity, the
    // smallest subnormal and negative zero.
    for (const std::uint32_t pattern :
         {0x3F000000U, 0x7FC00000U, 0x7FA00000U, 0xFF800000U, 0x00000001U, 0x80000000U}) {
        const float value = afterValueEvent<FloatInPin>(4, pattern);
        // Bits are compared because a NaN is unequal to itself and negative zero equals zero:
        // comparing floats would fail on the first and miss a lost sign on the second.
        EXPECT_EQ(std::bit_cast<std::uint32_t>(value), pattern);
    }
    EXPECT_EQ(afterValueEvent<IntInPin>(4, 0xFFFFFFFEU), -2);
}

struct BoolCase {
    const char* name;
    // The size the event states, which may be smaller or larger than the four bytes a bool pin
    // takes.
    std::int32_t size;
    std::uint64_t bytes;
    bool expected;
};

class AuthorBoolPin : public ::testing::TestWithParam<BoolCase> {};

TEST_P(AuthorBoolPin, AnyNonZeroIntegerIsTrue) {
    const BoolCase& row = GetParam();
    const bool value = afterValueEvent<BoolInPin>(row.size, row.bytes);
    // Read as a byte: only 0 and 1 are bools; anything else would be undefined to test.
    unsigned char byte = 0xAA;
    std::memcpy(&byte, &value, 1);
    EXPECT_EQ(byte, row.expected ? 1 : 0);
}

// OnlyAHighByte fails if just the first byte is tested. In FourBytesOfEightTaken the set bit lies
// in the upper half of the payload, so the four bytes taken are 0. NoBytesKeepFalse carries a 1
// that size 0 keeps out.
INSTANTIATE_TEST_SUITE_P(
    Values, AuthorBoolPin,
    ::testing::Values(BoolCase{"Zero", 4, 0, false}, BoolCase{"One", 4, 1, true},
                      BoolCase{"Two", 4, 2, true}, BoolCase{"OnlyAHighByte", 4, 0x01000000U, true},
                      BoolCase{"MinusOne", 4, 0xFFFFFFFFU, true},
                      BoolCase{"FourBytesOfEightTaken", 8, 0x0000000100000000U, false},
                      BoolCase{"NoBytesKeepFalse", 0, 1, false}),
    RowName());

TEST_F(AuthorPins, OutputsSendTheirValueAsFourBytes) {
    FloatOutPin level;
    BoolOutPin clipping;
    plugin->registerPin(level);
    plugin->registerPin(clipping);
    plugin->setPosition(5);
    journal.clear();

    // Without a position the value goes out at the plugin's current one, 5.
    level.setValue(0.25F);
    EXPECT_EQ(*static_cast<const float*>(host.lastValueData()), 0.25F);
    // An explicit position is used as it stands: the entry shows 2, not 5 + 2.
    clipping.setValue(true, 2);
    EXPECT_EQ(*static_cast<const std::int32_t*>(host.lastValueData()), 1);
    EXPECT_TRUE(clipping.value);
    // The start event sends both outputs again in pin order, so the last data seen belongs to
    // clipping, pin 1.
    plugin->onStartEvent();
    EXPECT_EQ(*static_cast<const std::int32_t*>(host.lastValueData()), 1);
    // Assigning the field sends nothing by itself; the next start event picks up the new value.
    clipping.value = false;
    plugin->onStartEvent();
    EXPECT_EQ(*static_cast<const std::int32_t*>(host.lastValueData()), 0);

    EXPECT_EQ(journal.only({Call::HostSetPinValue}),
              (std::vector<Entry>{hostSetPinValue(5, 0, 4), hostSetPinValue(2, 1, 4),
                                  hostSetPinValue(5, 0, 4), hostSetPinValue(5, 1, 4),
                                  hostSetPinValue(5, 0, 4), hostSetPinValue(5, 1, 4)}));
}

struct PolicyCase {
    const char* name;
    SleepPolicy policy;
    std::int32_t streamingOutputs;
    // A block of 16 without events, the countdown spent, the countdown routine in front.
    std::vector<Entry> expected;
};

// WithParamInterface is used because TestWithParam would bring in a second ::testing::Test base
// beside the one from AuthorPins.
class AuthorSleepPolicy : public AuthorPins, public ::testing::WithParamInterface<PolicyCase> {};

TEST_P(AuthorSleepPolicy, DecidesWhetherASpentCountdownSleeps) {
    const PolicyCase& row = GetParam();
    plugin->setSleepPolicy(row.policy);
    EXPECT_EQ(plugin->policy(), static_cast<std::int32_t>(row.policy));
    plugin->selectWorkRoutine(&ProbePlugin::workA);
    plugin->setStreamingCount(row.streamingOutputs);
    journal.clear();

    process(16);

    // Each row expects exactly one entry: either the sleep request or the routine's run over all
    // 16 samples, never both.
    EXPECT_EQ(journal.only({Call::Routine, Call::HostRequestSleep}), row.expected);
}

// Automatic is shown with both counts. Always and Never are each paired with the count for which
// Automatic decides the opposite, so a policy that is ignored fails its row.
INSTANTIATE_TEST_SUITE_P(
    Policies, AuthorSleepPolicy,
    ::testing::Values(
        PolicyCase{
            "AutomaticSleepsWhenNoOutputStreams", SleepPolicy::Automatic, 0, {hostRequestSleep()}},
        PolicyCase{"AutomaticWorksWhileAnOutputStreams",
                   SleepPolicy::Automatic,
                   1,
                   {routineA(16, 0, kEndsBlock)}},
        PolicyCase{
            "AlwaysSleepsWhileAnOutputStreams", SleepPolicy::Always, 1, {hostRequestSleep()}},
        PolicyCase{
            "NeverWorksWhenNoOutputStreams", SleepPolicy::Never, 0, {routineA(16, 0, kEndsBlock)}}),
    RowName());

TEST(AuthorSleepPolicyDefault, IsAutomaticUnlessSet) {
    const PluginRef<> plugin = makePlugin();
    EXPECT_EQ(plugin->policy(), static_cast<std::int32_t>(SleepPolicy::Automatic));
}

// A plugin class as an author writes one, registered in one line.
class RegisteredByClass final : public MpBase2 {
public:
    RegisteredByClass() {
        ++constructed;
        // Members are constructed before this body runs, so the pin is complete when it is
        // registered.
        registerPin(input);
    }
    static inline int constructed = 0;

private:
    // Private, so outside code can neither delete the object nor place it on the stack; its life
    // ends through release.
    ~RegisteredByClass() override = default;
    AudioInPin input;
};

constexpr char16_t kClassId[] = u"QX Registered By Class";
// The constructor of this namespace-scope object does the registering during static
// initialisation, so the test finds the class under kClassId without further setup.
const MpPluginClass<RegisteredByClass> registeredByClass(kClassId);

TEST(AuthorPluginClass, RegistersADefaultConstructedPluginHoldingOneReference) {
    // The counter is static and outlives single tests, so it is reset before counting.
    RegisteredByClass::constructed = 0;
    IMpUnknown* object = nullptr;
    ASSERT_EQ(theFactory().instantiateBare(kClassId, 0, &object), ResultOk);
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(RegisteredByClass::constructed, 1);
    // The object handed out is the plugin's IMpPlugin2 view.
    void* plugin2 = nullptr;
    ASSERT_EQ(object->queryInterface(&kIidPlugin2, &plugin2), ResultOk);
    EXPECT_EQ(plugin2, object);
    // The query added a reference to the one from creation: 2 falls to 1 here and to 0 on the next
    // line, after which object must not be used.
    EXPECT_EQ(object->release(), 1);
    EXPECT_EQ(object->release(), 0);

    IMpUnknown* other = nullptr;
    EXPECT_EQ(theFactory().instantiateBare(kClassId, 1, &other), ResultUnavailable);
    EXPECT_EQ(other, nullptr);
}

} // namespace
} // namespace qx::unit
