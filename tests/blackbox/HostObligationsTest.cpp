// What the module does when the host breaks its side: a negative block length, events
// beyond the block, no host attached, no buffer handed over.

#include "ModuleFixture.h"

#include <limits>

namespace qx::test {
namespace {

constexpr std::int32_t N = kBlockLength;
const std::vector<std::string> kNoCalls;

using HostObligationsTest = PluginFixture;

TEST_F(HostObligationsTest, NegativeBlockLengthWritesAndCallsNothing) {
    host.setSleepCountdown(N * 4);
    EventList events;
    events.start(0).pinValue(0, kModePin, kModePlusInf);
    for (const std::int32_t length : {-1, -N, std::numeric_limits<std::int32_t>::min()}) {
        SCOPED_TRACE(length);
        EXPECT_EQ(processBlock(length, events.head()), kNoCalls);
        EXPECT_EQ(processBlock(length, nullptr), kNoCalls);
        EXPECT_EQ(buffer.samples(), expectedBlock(N, {}));
        EXPECT_TRUE(buffer.canariesIntact());
    }
    // Nothing was delivered: the plugin is still where creation left it.
    EXPECT_EQ(processBlock(), std::vector<std::string>{kSleepCall});
}

class EventBeyondBlockTest : public PluginFixtureWithParam<std::int32_t> {};

TEST_P(EventBeyondBlockTest, IsTreatedAsLyingAtTheBlockEnd) {
    processFirstBlock(kModePlusInf, N * 4);
    EventList events;
    events.pinValue(GetParam(), kModePin, kModeMinusInf).start(GetParam());
    // The block is produced whole with the old value; the events stay undelivered, and no
    // sample past the block is written.
    EXPECT_EQ(processBlock(events), kNoCalls);
    EXPECT_EQ(buffer.samples(), expectedBlock(N, {{N, kPlusInf}}));
    EXPECT_TRUE(buffer.canariesIntact());
}

INSTANTIATE_TEST_SUITE_P(Offsets, EventBeyondBlockTest,
                         testing::Values(N, N + 1, N + 100,
                                         std::numeric_limits<std::int32_t>::max()));

using UnattachedPluginTest = ModuleFixture;

TEST_F(UnattachedPluginTest, WithoutHostSkipsHostCallsUntilAttached) {
    IMpUnknown* created = nullptr;
    ASSERT_EQ(factory->instantiateBare(kNanfallId, kNanfallSubType, &created), ResultOk);
    Ref<IMpPlugin2> plugin(created);
    SampleBuffer buffer(N);
    ASSERT_EQ(plugin->setBuffer(kOutputPin, buffer.block()), ResultOk);

    EventList first;
    first.start(0).pinValue(0, kModePin, kModeMinusInf);
    plugin->process(N, first.head());
    plugin->process(N, nullptr);
    // No host ever filled the countdown, so nothing was produced.
    EXPECT_EQ(buffer.samples(), expectedBlock(N, {}));

    RecordingHost host;
    host.setSleepCountdown(N);
    ASSERT_EQ(plugin->setHost(host.asUnknown()), ResultOk);
    EXPECT_EQ(host.trace(), (std::vector<std::string>{"queryInterface(kIidHostAux)",
                                                      "queryInterface(kIidHostServices)"}));
    host.clear();
    EventList second;
    second.pinValue(0, kModePin, kModeMinusInf);
    plugin->process(N, second.head());
    EXPECT_EQ(host.trace(),
              (std::vector<std::string>{kFillCall, streamingCall(0, false), kSleepCall}));
    EXPECT_EQ(buffer.samples(), expectedBlock(N, {{N, kMinusInf}}));
    EXPECT_TRUE(buffer.canariesIntact());
    plugin.reset();
    EXPECT_EQ(host.servicesReferences(), 0);
}

TEST_F(UnattachedPluginTest, WithoutBufferWritesNothingAndCarriesOn) {
    RecordingHost host;
    Ref<IMpPlugin2> plugin(instantiateNanfall(&host));
    ASSERT_NE(plugin.get(), nullptr);
    host.clear();
    host.setSleepCountdown(N * 2);
    EventList first;
    first.start(0).pinValue(0, kModePin, kModeNaN);
    plugin->process(N, first.head());
    EXPECT_EQ(host.trace(), (std::vector<std::string>{streamingCall(0, true), kFillCall,
                                                      streamingCall(0, false)}));

    // The countdown was spent on the unwritten block; a buffer handed over now gets the rest.
    SampleBuffer buffer(N);
    ASSERT_EQ(plugin->setBuffer(kOutputPin, buffer.block()), ResultOk);
    host.clear();
    plugin->process(N, nullptr);
    EXPECT_EQ(host.trace(), std::vector<std::string>{kSleepCall});
    EXPECT_EQ(buffer.samples(), expectedBlock(N, {{N, kQuietNan}}));
    EXPECT_TRUE(buffer.canariesIntact());
}

} // namespace
} // namespace qx::test
