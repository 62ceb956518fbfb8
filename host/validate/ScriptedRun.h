#pragma once
// One plugin run block by block on events the check writes, its audio inputs fed seeded
// noise, every buffer with room around it (what process writes outside the block is
// process-bounds' finding), a memory fault in process caught and named.

#include "hosting/EventList.h"
#include "hosting/HostedPlugin.h"
#include "signals/Signal.h"
#include "validate/Check.h"
#include "validate/SampleBuffer.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qxhost::validate {

class ScriptedRun {
public:
    // Blocks are of blockLength samples unless a block says otherwise, never longer.
    ScriptedRun(CheckedModule& checked, const PluginDescription& plugin, std::uint64_t seed,
                std::int32_t blockLength);
    ~ScriptedRun() = default;
    ScriptedRun(const ScriptedRun&) = delete;
    ScriptedRun& operator=(const ScriptedRun&) = delete;
    ScriptedRun(ScriptedRun&&) = delete;
    ScriptedRun& operator=(ScriptedRun&&) = delete;

    // Runs one block of blockLength samples; false when the plugin faulted (fault() then
    // says where), after which the plugin is abandoned and runs no more.
    bool block(EventList& events) { return block(events, blockLength_); }
    bool block(EventList& events, std::int32_t length);
    // From now on every output sample produced is kept, by output, in pin order; a sample left
    // unwritten is kept as the one before it, as a host holds an output that does not stream.
    void record() { recording_ = true; }
    const std::vector<std::vector<std::uint32_t>>& recorded() const { return recorded_; }
    // How long the last process call took.
    std::chrono::nanoseconds lastCall() const { return lastCall_; }
    // Hands the plugin new buffers for every audio pin and makes the old ones no-access, so
    // that a plugin still using one faults.
    void replaceBuffers();
    // From now on the inputs get exact zeros instead of noise.
    void silenceInputs() { silent_ = true; }
    // Whether every output sample the last block wrote is finite.
    bool outputFinite() const;
    // Names the first output sample of the last block that is subnormal; empty when none is.
    std::string subnormalOutput() const;
    const std::string& fault() const { return fault_; }

private:
    void keepOutputs();

    struct Channel {
        const PinDescription* pin;
        std::unique_ptr<SampleBuffer> buffer;
        std::unique_ptr<NoiseSignal> noise; // inputs only
    };

    std::int32_t blockLength_;
    std::int32_t lastLength_ = 0;
    std::unique_ptr<HostServices> host_;
    std::vector<Channel> channels_; // outlive the plugin, which keeps their addresses
    struct Withdrawn {
        const PinDescription* pin;
        std::unique_ptr<SampleBuffer> buffer;
    };
    std::vector<Withdrawn> withdrawn_; // kept mapped and no-access for as long as the plugin lives
    std::unique_ptr<HostedPlugin> hosted_;
    std::string fault_;
    bool silent_ = false;
    bool recording_ = false;
    std::vector<std::vector<std::uint32_t>> recorded_;
    std::chrono::nanoseconds lastCall_{0};
};

} // namespace qxhost::validate
