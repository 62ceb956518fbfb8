#pragma once
// One measured situation: a loaded module, a plugin brought into a state, and the block that
// is processed again and again in it. The benchmarks time these blocks and the instruction
// counter counts them, so both measure exactly the same calls.

#include "EventList.h"
#include "LoadedModule.h"
#include "PluginSession.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace qxbench {

// The pin counts of the probe plugin, and the value events in each of its measured blocks.
inline constexpr std::int32_t kProbePinCounts[] = {2, 16, 256};
inline constexpr std::int32_t kProbeEventsPerBlock = 16;
// The numbers of Mode value events in the measured event blocks.
inline constexpr std::int32_t kModeEventCounts[] = {1, 4, 16, 64};

// Which plugin a Nanfall case runs on: Nanfall in its module, or the floor, the same plugin
// written by hand in C on no framework (bench/probe/Floor.c).
enum class Subject { Nanfall, Floor };

struct BlockCase {
    BlockCase(const std::string& modulePath, const char16_t* identifier, HostLog* log = nullptr)
        : module(modulePath), session(module, identifier, log) {}
    explicit BlockCase(Subject subject, HostLog* log = nullptr);

    void processBlock() noexcept { session.process(sampleCount, head); }
    // Event-free blocks counting down eat the countdown; the caller refills it after this
    // many blocks. Zero for the other cases, which a refill would move to another state.
    std::int64_t blocksBeforeRefill() const noexcept {
        return countsDown ? blocksPerCountdown(sampleCount) : 0;
    }

    LoadedModule module;
    PluginSession session;
    std::int32_t sampleCount = kBlock;
    EventList events;
    const qx::MpEventRecord* head = nullptr;
    bool countsDown = false;
    // The state that event-free blocks are measured in, checked again after the measurement.
    std::optional<NanfallState> measuredState;

    // Empty when the plugin still behaves as in measuredState (or there is none).
    std::string stateStillHeld() {
        return measuredState ? session.check(*measuredState, sampleCount) : std::string();
    }
};

// Event-free blocks of sampleCount in state. Throws std::runtime_error when the plugin does
// not behave as in that state.
std::unique_ptr<BlockCase> stateCase(NanfallState state, std::int32_t sampleCount,
                                     Subject subject = Subject::Nanfall, HostLog* log = nullptr);
// Blocks of kBlock holding eventCount Mode values at distinct offsets, counting down.
std::unique_ptr<BlockCase>
modeEventCase(std::int32_t eventCount, Subject subject = Subject::Nanfall, HostLog* log = nullptr);

// A case that can be made on either subject, with the host writing its calls into the log.
using CaseMaker = std::function<std::unique_ptr<BlockCase>(Subject, HostLog*)>;
// Makes the case on Nanfall and on the floor and runs both alike: the blocks that reach the
// measured state, some measured blocks, a refill of the countdown with a block after it, and
// the release. Empty when both made the same host calls with the same arguments and wrote the
// same samples after each block; else where they first differ.
std::string floorDiffers(const CaseMaker& makeCase);
// The name under which the floor's figure of a case is reported.
std::string floorName(const std::string& caseName);
// The probe plugin with pinCount pins, blocks of kBlock with eventCount value events at
// distinct offsets for pins spread over its ids.
std::unique_ptr<BlockCase> probeCase(std::int32_t pinCount, std::int32_t eventCount);

// Event-free blocks of kBlock for a plugin on no framework whose process returns at once.
std::unique_ptr<BlockCase> emptyPluginCase();

// The identifier of the probe plugin with pinCount pins.
std::u16string probeIdentifier(std::int32_t pinCount);

} // namespace qxbench
