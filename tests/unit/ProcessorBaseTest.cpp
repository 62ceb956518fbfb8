// MpProcessorBase: the rate and longest block from a host that offers its timing (and the
// assumption kept with one that does not), the audio input's streaming notices, and an
// effect that sleeps once its inputs stop and its tail has rung out, and wakes when they stream.

#include "MpAudioPin.h"
#include "MpProcessorBase.h"
#include "support/EventList.h"

#include "qx/MpGuid.h"
#include "qx/MpHostInterfaces.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qx::unit {
namespace {

class TimingHost;

// The host's timing interface, an object of its own so that its references count apart.
class HostTiming final : public IMpHostTiming {
public:
    explicit HostTiming(TimingHost& host) : host(host) {}
    ~HostTiming() = default;
    MpResult queryInterface(const MpGuid* /*iid*/, void** out) noexcept override {
        *out = nullptr;
        return ResultUnavailable;
    }
    std::int32_t addRef() noexcept override { return ++references; }
    std::int32_t release() noexcept override { return --references; }
    MpResult getTiming(MpTiming* timing) noexcept override;

    std::int32_t references = 0;
    MpTiming told{44100.0, 512, 0};

private:
    TimingHost& host;
};

// A host with an optional timing interface that records, as text, what the plugin calls.
class TimingHost final : public IMpHostServices {
public:
    explicit TimingHost(bool offersTiming) : offersTiming(offersTiming) {}
    ~TimingHost() = default;

    void setTiming(double rate, std::int32_t longest) {
        timing.told.sampleRate = rate;
        timing.told.longestBlock = longest;
    }
    std::int32_t timingReferences() const { return timing.references; }
    std::vector<std::string> calls;
    std::int32_t countdown = 0;

    // IMpUnknown of both interfaces
    MpResult queryInterface(const MpGuid* iid, void** out) noexcept override {
        if (*iid == kIidHostServices) {
            calls.emplace_back("query services");
            *out = static_cast<IMpHostServices*>(this);
            return ResultOk;
        }
        if (*iid == kIidHostTiming) {
            calls.emplace_back("query timing");
            if (offersTiming) {
                *out = static_cast<IMpHostTiming*>(&timing);
                timing.addRef();
                return ResultOk;
            }
            // What a host that knows only the contract may do: refuse and leave the slot.
            return ResultUnavailable;
        }
        calls.emplace_back(*iid == kIidHostAux ? "query aux" : "query other");
        *out = nullptr;
        return ResultUnavailable;
    }
    std::int32_t addRef() noexcept override { return 1; }
    std::int32_t release() noexcept override { return 1; }

    // IMpHostServices
    MpResult setPinValue(std::int32_t /*position*/, std::int32_t /*pinId*/, std::int32_t /*size*/,
                         const void* /*data*/) noexcept override {
        return ResultOk;
    }
    MpResult setPinStreaming(std::int32_t position, std::int32_t pinId,
                             std::int32_t streaming) noexcept override {
        calls.push_back("streaming " + std::to_string(pinId) + " " + std::to_string(streaming) +
                        " @" + std::to_string(position));
        return ResultOk;
    }
    MpResult requestSleep() noexcept override {
        calls.emplace_back("sleep");
        return ResultOk;
    }
    MpResult reserved7() noexcept override { return ResultOk; }
    MpResult fillSleepCountdown(std::int32_t* place) noexcept override {
        *place = countdown;
        return ResultOk;
    }

private:
    bool offersTiming;
    HostTiming timing{*this};
};

MpResult HostTiming::getTiming(MpTiming* timing) noexcept {
    host.calls.emplace_back("get timing");
    *timing = told;
    return ResultOk;
}

// An effect that copies its input, records each rate it is told and each streaming change
// of its input as onPinsChanged sees it.
class Echoer final : public MpProcessorBase {
public:
    explicit Echoer(std::int32_t tail) {
        registerPin(input);
        registerPin(output);
        selectWorkRoutine(&Echoer::copy);
        if (tail != kNoTail) {
            sleepAfterInputsStop(tail);
        }
    }
    void copy(std::int32_t sampleCount) noexcept { produced += sampleCount; }
    void onRateChanged() noexcept override {
        told.push_back(std::to_string(static_cast<int>(sampleRate())) + "/" +
                       std::to_string(longestBlock()));
    }
    void onPinsChanged() noexcept override {
        if (input.streamingChanged) {
            seen.push_back(input.isStreaming() ? "input streams" : "input stopped");
        }
    }

    AudioInPin input;
    AudioOutPin output;
    std::vector<std::string> told;
    std::vector<std::string> seen;
    std::int32_t produced = 0;

    ~Echoer() override = default;
};

struct Plugin {
    explicit Plugin(std::int32_t tail = MpProcessorBase::kNoTail) : echoer(new Echoer(tail)) {}
    ~Plugin() { echoer->release(); }
    Plugin(const Plugin&) = delete;
    Plugin& operator=(const Plugin&) = delete;
    Plugin(Plugin&&) = delete;
    Plugin& operator=(Plugin&&) = delete;
    Echoer* operator->() const { return echoer; }
    Echoer* echoer;
};

constexpr std::int32_t kInput = 0;
constexpr std::int32_t kOutput = 1;

Ev streamingNotice(std::int32_t offset, std::int32_t streaming) {
    return Ev{offset, EventInputStreaming, kInput, 4,
              static_cast<std::uint64_t>(static_cast<std::uint32_t>(streaming))};
}

TEST(ProcessorTiming, AsksAfterTheContractsQueriesAndTellsBeforeTheFirstBlock) {
    TimingHost host(true);
    host.setTiming(96000.0, 256);
    Plugin plugin;
    plugin->setHost(static_cast<IMpHostServices*>(&host));
    EXPECT_EQ(host.calls, (std::vector<std::string>{"query aux", "query services", "query timing",
                                                    "get timing"}));
    EXPECT_EQ(plugin->told, (std::vector<std::string>{"96000/256"}));
    EXPECT_EQ(host.timingReferences(), 1);

    // prepare asks again; only a change reaches the hook.
    plugin->prepare(nullptr);
    EXPECT_EQ(plugin->told.size(), 1U);
    host.setTiming(192000.0, 256);
    plugin->prepare(nullptr);
    host.setTiming(192000.0, 1024);
    plugin->prepare(nullptr);
    EXPECT_EQ(plugin->told, (std::vector<std::string>{"96000/256", "192000/256", "192000/1024"}));
}

TEST(ProcessorTiming, AHostWithoutTimingIsNeverCalledThroughItAndTheRateIsAssumed) {
    TimingHost host(false);
    {
        Plugin plugin;
        plugin->setHost(static_cast<IMpHostServices*>(&host));
        plugin->prepare(nullptr);
        EXPECT_EQ(plugin->told, (std::vector<std::string>{"48000/0"}));
        EXPECT_DOUBLE_EQ(plugin->sampleRate(), MpProcessorBase::kAssumedSampleRate);
    }
    EXPECT_EQ(host.calls,
              (std::vector<std::string>{"query aux", "query services", "query timing"}));
    EXPECT_EQ(host.timingReferences(), 0);
}

TEST(ProcessorTiming, ATimingThatMakesNoSenseIsNotTaken) {
    TimingHost host(true);
    host.setTiming(0.0, 64);
    Plugin plugin;
    plugin->setHost(static_cast<IMpHostServices*>(&host));
    EXPECT_EQ(plugin->told, (std::vector<std::string>{"48000/0"}));
}

TEST(ProcessorTiming, TheTimingReferenceIsReleasedWithThePlugin) {
    TimingHost host(true);
    {
        Plugin plugin;
        plugin->setHost(static_cast<IMpHostServices*>(&host));
        EXPECT_EQ(host.timingReferences(), 1);
    }
    EXPECT_EQ(host.timingReferences(), 0);
}

TEST(AudioInputStreaming, NoticesChangeTheStateAndAreSeenAsAChange) {
    Plugin plugin;
    EXPECT_TRUE(plugin->input.isStreaming());
    const EventList stop{streamingNotice(3, 0)};
    plugin->process(8, stop.head());
    EXPECT_FALSE(plugin->input.isStreaming());
    EXPECT_FALSE(plugin->input.streamingChanged); // only while its position is delivered
    // Told the same again: no change to report; a notice without value bytes says nothing.
    const EventList again{streamingNotice(1, 0), Ev{2, EventInputStreaming, kInput, 0}};
    plugin->process(8, again.head());
    const EventList resume{streamingNotice(0, 7)};
    plugin->process(8, resume.head());
    EXPECT_TRUE(plugin->input.isStreaming());
    EXPECT_EQ(plugin->seen, (std::vector<std::string>{"input stopped", "input streams"}));
}

TEST(SleepOnSilentInput, SettlesAfterTheTailAndWakesWhereTheInputStreams) {
    TimingHost host(false);
    Plugin plugin(100);
    plugin->setHost(static_cast<IMpHostServices*>(&host));
    const std::int32_t block = 64;
    const EventList first{startAt(0), streamingNotice(10, 0)};
    plugin->process(block, first.head());
    host.calls.clear();
    // The tail ends at sample 110 of the run: sample 46 of the second block.
    plugin->process(block, nullptr);
    EXPECT_EQ(host.calls, (std::vector<std::string>{"streaming 1 0 @46"}));
    host.calls.clear();
    // The host's countdown of 0 is spent: the plugin asks to sleep.
    plugin->process(block, nullptr);
    EXPECT_EQ(host.calls, (std::vector<std::string>{"sleep"}));
    host.calls.clear();
    const std::int32_t before = plugin->produced;
    const EventList resume{streamingNotice(5, 1)};
    plugin->process(block, resume.head());
    EXPECT_EQ(host.calls, (std::vector<std::string>{"streaming 1 1 @5"}));
    EXPECT_EQ(plugin->produced - before, block); // the whole block, not a countdown's share
}

TEST(SleepOnSilentInput, AnInputThatStreamsAgainDuringTheTailKeepsTheOutputStreaming) {
    TimingHost host(false);
    Plugin plugin(100);
    plugin->setHost(static_cast<IMpHostServices*>(&host));
    const EventList first{startAt(0), streamingNotice(10, 0)};
    plugin->process(64, first.head());
    const EventList resume{streamingNotice(20, 1)};
    plugin->process(64, resume.head());
    host.calls.clear();
    for (int i = 0; i < 4; ++i) {
        plugin->process(64, nullptr);
    }
    EXPECT_TRUE(host.calls.empty());
}

TEST(SleepOnSilentInput, WithoutADeclaredTailTheOutputsStreamWhateverTheInputs) {
    TimingHost host(false);
    Plugin plugin;
    plugin->setHost(static_cast<IMpHostServices*>(&host));
    const EventList first{startAt(0), streamingNotice(0, 0)};
    plugin->process(64, first.head());
    host.calls.clear();
    for (int i = 0; i < 4; ++i) {
        plugin->process(64, nullptr);
    }
    EXPECT_TRUE(host.calls.empty());
}

} // namespace
} // namespace qx::unit
