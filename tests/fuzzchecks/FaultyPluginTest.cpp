// The processing harness run against plugins that each break one rule the way a real fault
// would: every rule must stop the run, and the same scripts on a plugin without the fault,
// and on Nanfall itself, must pass.

#include "MpAudioPin.h"
#include "MpBase2.h"
#include "MpControlPin.h"
#include "MpFactory.h"
#include "NanfallTargets.h"
#include "ProcessingScript.h"
#include "ProcessingScriptWriter.h"
#include "qx/MpPinCodes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <string>
#include <vector>

namespace qx::fuzz {
namespace {

enum class Fault {
    None,
    WritesPastBlock,      // fills one sample more than it is asked for
    WritesNegativeZero,   // writes a pattern of its own
    CountdownWithoutStop, // has the countdown filled once more on its own
    ReportsPastBlock,     // reports its streaming state one sample beyond the block
    CallsHostLater,       // keeps its host and calls it from a timer of its own
};

constexpr std::int32_t kOutputPinId = 1;
constexpr std::uint32_t kPlusInf = 0x7F800000u;
constexpr std::uint32_t kNegativeZero = 0x80000000u;

// The plugin's timer, run by the test between the host's calls into the module.
IMpHostServices* pendingLateCall = nullptr;

// Shaped like Nanfall (Mode on pin 0, Output on pin 1) with one fault built in.
class FaultyPlugin final : public MpBase2 {
public:
    explicit FaultyPlugin(Fault builtIn) : fault(builtIn) {
        registerPin(modePin);
        registerPin(outputPin);
    }

    void onPinsChanged() noexcept override {
        if (fault == Fault::CountdownWithoutStop && host != nullptr) {
            host->fillSleepCountdown(&sleepCountdown);
        }
        outputPin.setStreamingState(false, fault == Fault::ReportsPastBlock ? blockLength + 1
                                                                            : kAtBlockPosition);
        selectWorkRoutine(&FaultyPlugin::fill);
    }

    void fill(std::int32_t sampleCount) noexcept {
        float* const buffer = outputPin.buffer();
        if (buffer == nullptr || sampleCount <= 0) {
            return;
        }
        const std::int32_t count = fault == Fault::WritesPastBlock ? sampleCount + 1 : sampleCount;
        const std::uint32_t bits = fault == Fault::WritesNegativeZero ? kNegativeZero : kPlusInf;
        std::fill_n(buffer + blockPosition, count, std::bit_cast<float>(bits));
    }

protected:
    void process(std::int32_t sampleCount, const MpEventRecord* events) noexcept override {
        blockLength = sampleCount;
        MpBase2::process(sampleCount, events);
        if (fault == Fault::CallsHostLater) {
            pendingLateCall = host;
        }
    }

private:
    ~FaultyPlugin() override = default;

    Fault fault;
    std::int32_t blockLength = 0;
    MpControlPin<std::int32_t, PinDirectionIn, PinDatatypeEnum> modePin;
    AudioOutPin outputPin;
};

template <Fault F> IMpUnknown* createFaulty() {
    return static_cast<IMpPlugin2*>(new FaultyPlugin(F));
}

constexpr char16_t kFaultyIdentifier[] = u"Faulty";

Violation runAgainst(PluginCreateFn create, const std::vector<std::uint8_t>& script) {
    static ScriptMemory memory;
    static RecordingHost host;
    MpFactory factory;
    factory.addClass(0, kFaultyIdentifier, create);
    ProcessingRunContext context{factory, {kFaultyIdentifier, 0, kOutputPinId}, memory, host, [] {
                                     if (pendingLateCall != nullptr) {
                                         pendingLateCall->requestSleep();
                                         pendingLateCall = nullptr;
                                     }
                                 }};
    return runProcessingScript(context, script);
}

// A first block that takes Mode and runs the countdown, then a block without events.
std::vector<std::uint8_t> firstBlocks() {
    constexpr std::int32_t kBlock = 64;
    constexpr std::int32_t kCountdown = 1000;
    return ProcessingScriptWriter(script::Attachment::InstantiateWithHost)
        .setBuffer(script::BufferKind::Output)
        .block(kBlock, {startEvent(0), modeEvent(0, 1)}, {kCountdown})
        .block(kBlock, {})
        .bytes();
}

struct FaultCase {
    const char* name;
    PluginCreateFn create;
    Violation expected;
};

class FaultyPluginTest : public testing::TestWithParam<FaultCase> {};

TEST_P(FaultyPluginTest, TheHarnessNamesTheBrokenRule) {
    const FaultCase& c = GetParam();
    EXPECT_EQ(runAgainst(c.create, firstBlocks()), c.expected) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Faults, FaultyPluginTest,
    testing::Values(FaultCase{"NoFault", &createFaulty<Fault::None>, Violation::None},
                    FaultCase{"WritesPastBlock", &createFaulty<Fault::WritesPastBlock>,
                              Violation::WriteOutsideBlock},
                    FaultCase{"WritesNegativeZero", &createFaulty<Fault::WritesNegativeZero>,
                              Violation::UnknownSamplePattern},
                    FaultCase{"CountdownWithoutStop", &createFaulty<Fault::CountdownWithoutStop>,
                              Violation::CountdownNotFollowedByStop},
                    FaultCase{"ReportsPastBlock", &createFaulty<Fault::ReportsPastBlock>,
                              Violation::PositionOutsideBlock},
                    FaultCase{"CallsHostLater", &createFaulty<Fault::CallsHostLater>,
                              Violation::HostCallOutsideModuleCall}),
    [](const testing::TestParamInfo<FaultCase>& row) { return std::string(row.param.name); });

TEST(NanfallScriptTest, TheSameScriptsKeepEveryRule) {
    EXPECT_EQ(runNanfallProcessing(firstBlocks()), Violation::None);
}

} // namespace
} // namespace qx::fuzz
