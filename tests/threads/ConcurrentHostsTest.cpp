// Eight host threads at once on one loaded module: each asks for the factory, queries it,
// reads the build information and creates, runs and releases plugins of its own through
// both creation operations. Built under ThreadSanitizer this shows that the module's shared
// state (the factory and its registry) is only read once the module is loaded, and that
// plugins used from one thread each share nothing.

#include "EventList.h"
#include "InterfaceIdentifiers.h"
#include "ModuleLoader.h"
#include "NanfallFacts.h"
#include "RecordingHost.h"
#include "qx/MpFactoryInterfaces.h"
#include "qx/MpPluginInterfaces.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cstdint>
#include <latch>
#include <string_view>
#include <thread>
#include <vector>

namespace qx::test {
namespace {

constexpr int kThreads = 8;
constexpr int kRounds = 100;
constexpr std::int32_t kBlock = 64;
constexpr std::int32_t kLongCountdown = 1000;
constexpr std::uint32_t kUnwritten = 0x12345678u;

// What one thread saw go wrong; the main thread reports it.
struct ThreadFindings {
    int wrongAnswers = 0;
    int wrongSamples = 0;
    int leftReferences = 0;
};

// Runs one plugin through its first block and one more, then releases it; false when it
// produced other samples than Mode asks for.
bool runPlugin(IMpUnknown* created, std::int32_t mode, ThreadFindings& findings) {
    void* found = nullptr;
    if (created->queryInterface(&iid::kPlugin2, &found) != ResultOk || found == nullptr) {
        ++findings.wrongAnswers;
        created->release();
        return false;
    }
    auto* const plugin = static_cast<IMpPlugin2*>(found);
    std::vector<float> samples(kBlock, std::bit_cast<float>(kUnwritten));
    plugin->setBuffer(kOutputPin, samples.data());
    EventList events;
    events.start(0).pinValue(0, kModePin, mode);
    plugin->process(kBlock, events.head());
    plugin->process(kBlock, nullptr);
    bool right = true;
    for (const float sample : samples) {
        right = right && std::bit_cast<std::uint32_t>(sample) == kModePatterns[mode];
    }
    plugin->release();
    if (created->release() != 0) {
        ++findings.leftReferences;
    }
    return right;
}

void hostThread(GetFactoryFn getFactory, int threadIndex, std::latch& start,
                ThreadFindings& findings) {
    RecordingHost host;
    host.setSleepCountdown(kLongCountdown);
    start.arrive_and_wait();
    for (int round = 0; round < kRounds; ++round) {
        host.clear();
        const auto mode = static_cast<std::int32_t>((threadIndex + round) % kModePatterns.size());

        void* entry = nullptr;
        void* asFactory2 = nullptr;
        void* asFactory = nullptr;
        if (getFactory(&entry) != ResultOk || entry == nullptr) {
            ++findings.wrongAnswers;
            continue;
        }
        auto* const unknown = static_cast<IMpUnknown*>(entry);
        const bool answered = unknown->queryInterface(&iid::kFactoryB, &asFactory2) == ResultOk &&
                              unknown->queryInterface(&iid::kFactoryA, &asFactory) == ResultOk &&
                              asFactory2 == entry && asFactory == entry;
        if (!answered) {
            ++findings.wrongAnswers;
            continue;
        }
        auto* const factory = static_cast<IMpFactory2*>(asFactory2);

        std::int32_t revision = 0;
        std::array<char16_t, kBuildTextCapacity> text{};
        if (factory->reportBuildInfo(&revision, kBuildTextCapacity, text.data()) != ResultOk ||
            revision != kRevision || std::u16string_view(text.data()) != kBuildText) {
            ++findings.wrongAnswers;
        }

        IMpUnknown* attached = nullptr;
        if (factory->instantiate(kNanfallId, kNanfallSubType, host.asUnknown(), &attached) !=
                ResultOk ||
            attached == nullptr || !runPlugin(attached, mode, findings)) {
            ++findings.wrongSamples;
        }
        IMpUnknown* bare = nullptr;
        if (factory->instantiateBare(kNanfallId, kNanfallSubType, &bare) == ResultOk &&
            bare != nullptr) {
            void* legacy = nullptr;
            bare->queryInterface(&iid::kLegacyInitialization, &legacy);
            static_cast<IMpLegacyInitialization*>(legacy)->setHost(host.asUnknown());
            static_cast<IMpUnknown*>(legacy)->release();
            if (!runPlugin(bare, mode, findings)) {
                ++findings.wrongSamples;
            }
        } else {
            ++findings.wrongAnswers;
        }

        factory->release();
        static_cast<IMpUnknown*>(asFactory)->release();
        unknown->release();
    }
    // Every plugin released what it held of this thread's host.
    findings.leftReferences += host.servicesReferences();
}

TEST(ConcurrentHostsTest, EightThreadsShareTheFactoryAndRunTheirOwnPlugins) {
    LoadedModule module(QX_BUILT_MODULE_PATH);
    ASSERT_TRUE(module.loaded()) << module.error();
    const auto getFactory = module.function<GetFactoryFn>(kGetFactoryName);
    ASSERT_NE(getFactory, nullptr);

    std::array<ThreadFindings, kThreads> findings{};
    std::latch start(kThreads);
    {
        std::vector<std::jthread> threads;
        threads.reserve(kThreads);
        for (int i = 0; i < kThreads; ++i) {
            threads.emplace_back(hostThread, getFactory, i, std::ref(start),
                                 std::ref(findings[static_cast<std::size_t>(i)]));
        }
    }
    for (int i = 0; i < kThreads; ++i) {
        const ThreadFindings& seen = findings[static_cast<std::size_t>(i)];
        EXPECT_EQ(seen.wrongAnswers, 0) << "thread " << i;
        EXPECT_EQ(seen.wrongSamples, 0) << "thread " << i;
        EXPECT_EQ(seen.leftReferences, 0) << "thread " << i;
    }
    EXPECT_TRUE(module.unload()) << module.error();
}

} // namespace
} // namespace qx::test
