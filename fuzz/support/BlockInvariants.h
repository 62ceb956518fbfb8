#pragma once
// The rules every processed block must keep, whatever the host handed the plugin. Each check
// answers the first rule it finds broken, or Violation::None.

#include "RecordingHost.h"

#include <cstddef>
#include <cstdint>
#include <span>

namespace qx::fuzz {

enum class Violation : std::uint8_t {
    None,
    WriteOutsideBlock,          // a sample outside [0, N) of the output buffer changed
    UnknownSamplePattern,       // a sample in [0, N) holds none of the four patterns
    CountdownNotFollowedByStop, // fillSleepCountdown not directly followed by "not streaming"
    PositionOutsideBlock,       // a position reported to the host lies outside [0, N]
    HostCallOutsideModuleCall,  // the host was called while it had not called the module
    RunNotFilled,               // a sample of a filled run does not hold the value asked for
};

const char* describe(Violation violation) noexcept;

// Fills the buffer with a pattern the plugin never writes, so any write shows.
inline constexpr std::uint32_t kCanaryPattern = 0x5AC3A55Au;
void fillWithCanary(std::span<float> samples) noexcept;

// The buffer after a block of blockLength samples: the canary everywhere outside [0, N); one
// of the plugin's four patterns, or the canary where nothing was produced, inside it. A
// negative length covers no sample.
Violation checkSamples(std::span<const float> samples, std::int32_t blockLength) noexcept;

// After a fill of count samples from first with bits: the run holds bits, everything else of
// the buffer the canary.
Violation checkFilledRun(std::span<const float> samples, std::size_t first, std::int32_t count,
                         std::uint32_t bits) noexcept;

// fillSleepCountdown is directly followed by setPinStreaming(not streaming) of outputPinId.
Violation checkCountdownFollowedByStop(std::span<const HostCall> trace,
                                       std::int32_t outputPinId) noexcept;

// Every position reported during a block of blockLength samples lies in [0, N].
Violation checkPositions(std::span<const HostCall> trace, std::int32_t blockLength) noexcept;

// Every call reached the host while the host was inside a call into the module.
Violation checkCallsInsideModule(std::span<const HostCall> trace) noexcept;

} // namespace qx::fuzz
