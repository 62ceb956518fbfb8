// The module's whole life, many times over, as a long-running host lives with it: loaded,
// asked for its factory, plugins created through both operations, attached or not, run and
// released through any of their views, and unloaded again. Run under valgrind memcheck this
// shows that no cycle leaves memory behind or touches memory it does not own.

#include "EventList.h"
#include "InterfaceIdentifiers.h"
#include "ModuleLoader.h"
#include "NanfallFacts.h"
#include "RecordingHost.h"
#include "qx/MpFactoryInterfaces.h"
#include "qx/MpPluginInterfaces.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <vector>

namespace qx::test {
namespace {

constexpr int kLoadCycles = 40;
constexpr int kPluginsPerCycle = 50;
constexpr std::int32_t kBlock = 128;
constexpr std::int32_t kCountdown = 200;
constexpr std::uint32_t kUnwritten = 0x12345678u;

// How a plugin of one turn is made and let go.
enum class Creation { Attached, AttachedWithoutHost, BareThenAttached, BareAlone };
constexpr std::array kCreations = {Creation::Attached, Creation::AttachedWithoutHost,
                                   Creation::BareThenAttached, Creation::BareAlone};

template <class View> View* viewOf(IMpUnknown* object, const MpGuid& iid) {
    void* found = nullptr;
    object->queryInterface(&iid, &found);
    return static_cast<View*>(found);
}

// One plugin from creation to its last release: true when it produced Mode 1 from sample 0
// and its last release ended it.
bool livePluginLife(IMpFactory2& factory, Creation creation, int turn, RecordingHost& host,
                    std::vector<float>& samples) {
    IMpUnknown* created = nullptr;
    switch (creation) {
    case Creation::Attached:
        factory.instantiate(kNanfallId, kNanfallSubType, host.asUnknown(), &created);
        break;
    case Creation::AttachedWithoutHost:
        factory.instantiate(kNanfallId, kNanfallSubType, nullptr, &created);
        break;
    case Creation::BareThenAttached:
    case Creation::BareAlone:
        factory.instantiateBare(kNanfallId, kNanfallSubType, &created);
        break;
    }
    if (created == nullptr) {
        return false;
    }
    auto* const plugin = viewOf<IMpPlugin2>(created, iid::kPlugin2);
    auto* const legacy = viewOf<IMpLegacyInitialization>(created, iid::kLegacyInitialization);
    if (creation == Creation::BareThenAttached) {
        legacy->setHost(host.asUnknown());
    }
    std::fill(samples.begin(), samples.end(), std::bit_cast<float>(kUnwritten));
    plugin->setBuffer(kOutputPin, samples.data());
    EventList first;
    first.start(0)
        .pinValue(0, kModePin, 1)
        .externalPinValue(1 + turn % (kBlock - 1), kModePin, 2, 0);
    plugin->process(kBlock, first.head());
    // The samples before the second Mode value end at an event, so they are produced with
    // or without a host to fill the countdown.
    const bool producedRightly = std::bit_cast<std::uint32_t>(samples.front()) == kPlusInf;
    plugin->process(kBlock, nullptr);
    // Events beyond the block and a negative length change nothing and leak nothing.
    EventList odd;
    odd.pinValue(kBlock + 5, kModePin, 3).event(-1, EventStart, kOutputPin);
    plugin->process(kBlock, odd.head());
    plugin->process(-1, first.head());

    // Let go of the views' references, then the creation reference through another view.
    plugin->release();
    legacy->release();
    const bool oneLeft =
        static_cast<IMpUnknown*>(viewOf<IMpPlugin>(created, iid::kPlugin))->release() == 1;
    return producedRightly && oneLeft && created->release() == 0;
}

TEST(ModuleLifecycleTest, ManyLoadsEachWithManyPluginsLeaveNothingBehind) {
    RecordingHost host;
    host.setSleepCountdown(kCountdown);
    std::vector<float> samples(kBlock);
    int wrongLives = 0;
    for (int cycle = 0; cycle < kLoadCycles; ++cycle) {
        LoadedModule module(QX_BUILT_MODULE_PATH);
        ASSERT_TRUE(module.loaded()) << module.error();
        const auto getFactory = module.function<GetFactoryFn>(kGetFactoryName);
        ASSERT_NE(getFactory, nullptr);
        void* entry = nullptr;
        ASSERT_EQ(getFactory(&entry), ResultOk);
        auto* const factory = viewOf<IMpFactory2>(static_cast<IMpUnknown*>(entry), iid::kFactoryB);
        ASSERT_NE(factory, nullptr);

        std::int32_t revision = 0;
        std::array<char16_t, kBuildTextCapacity> text{};
        factory->reportBuildInfo(&revision, kBuildTextCapacity, text.data());
        for (int turn = 0; turn < kPluginsPerCycle; ++turn) {
            host.clear();
            const Creation creation =
                kCreations[static_cast<std::size_t>(turn) % kCreations.size()];
            if (!livePluginLife(*factory, creation, turn, host, samples)) {
                ++wrongLives;
            }
        }
        factory->release();
        static_cast<IMpUnknown*>(entry)->release();
        ASSERT_TRUE(module.unload()) << module.error();
    }
    EXPECT_EQ(wrongLives, 0);
    // Every attachment's reference went back with its plugin.
    EXPECT_EQ(host.servicesReferences(), 0);
}

} // namespace
} // namespace qx::test
