#pragma once
// One plugin as a host holds it: created by identifier through the factory with the bench
// host attached, seen through IMpPlugin2, with an output buffer of its own. The states that
// the benchmarks measure are reached with event blocks, as a host would reach them.

#include "BenchHost.h"
#include "EventList.h"
#include "LoadedModule.h"
#include "qx/MpPluginInterfaces.h"

#include <cstdint>
#include <memory>
#include <string>

namespace qxbench {

inline constexpr char16_t kNanfallIdentifier[] = u"QX Nanfall";
inline constexpr char16_t kFloorIdentifier[] = u"QX Floor";
// The longest block any benchmark processes.
inline constexpr std::int32_t kMaxBlock = 4096;
// The block length of the per-block and per-event figures.
inline constexpr std::int32_t kBlock = 64;

// The states of Nanfall that event-free blocks are measured in.
enum class NanfallState {
    Streaming,    // started after the first Mode value: fillRoutine runs directly (working)
    CountingDown, // countdown in front of fillRoutine, the host's countdown endless
    Asleep,       // countdown spent: each block asks to sleep and writes nothing
    Idle,         // started, no Mode value yet: idleRoutine runs directly
};

const char* stateName(NanfallState state) noexcept;

// The host's buffer for the output. Its samples start half a page in, so that the stores of
// a short block do not share their address modulo 4 KiB with the plugin's fields, which the
// next block loads at once: that aliasing stalls those loads and would measure where the
// allocator happened to put the plugin rather than the fill.
inline constexpr std::size_t kPageBytes = 4096;
struct alignas(kPageBytes) SampleBuffer {
    unsigned char halfPage[kPageBytes / 2];
    float samples[kMaxBlock];
};

class PluginSession {
public:
    // Creates identifier at sub-type 0; throws std::runtime_error when the factory refuses.
    // With a log, the host writes down every call the plugin makes.
    PluginSession(const LoadedModule& module, const char16_t* identifier, HostLog* log = nullptr);
    ~PluginSession();
    PluginSession(const PluginSession&) = delete;
    PluginSession& operator=(const PluginSession&) = delete;
    PluginSession(PluginSession&&) = delete;
    PluginSession& operator=(PluginSession&&) = delete;

    void process(std::int32_t sampleCount, const qx::MpEventRecord* events) noexcept {
        plugin->process(sampleCount, events);
    }
    qx::IMpPlugin2& interface() const noexcept { return *plugin; }
    BenchHost& benchHost() noexcept { return host; }
    float* samples() noexcept { return buffer->samples; }

    // Nanfall only: the blocks that lead from a new plugin to state, with +inf as the value.
    void enter(NanfallState state);
    // Nanfall only: one event-free block of sampleCount; empty when the plugin behaved as in
    // state (what it wrote, whether it asked to sleep), else what went wrong.
    std::string check(NanfallState state, std::int32_t sampleCount);
    // Nanfall only: a Mode value at offset 0 has the host refill the countdown.
    void refillCountdown();
    // The buffer's first sampleCount samples as runs of equal patterns ("0-63:7f800000"),
    // then the whole buffer back to the pattern that no plugin writes.
    std::string takeSamples(std::int32_t sampleCount);

private:
    BenchHost host;
    // Left unwritten until the plugin or the state check writes it; with a log, it holds a
    // pattern that no plugin writes from the start.
    std::unique_ptr<SampleBuffer> buffer;
    qx::IMpPlugin2* plugin = nullptr;
};

// Event-free blocks of sampleCount that the host's endless countdown lasts for.
std::int64_t blocksPerCountdown(std::int32_t sampleCount) noexcept;

} // namespace qxbench
