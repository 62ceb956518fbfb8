#pragma once
// One plugin run block by block on events the check writes, its audio inputs fed seeded
// noise, every buffer with room around it (what process writes outside the block is
// process-bounds' finding), a memory fault in process caught and named.

#include "hosting/EventList.h"
#include "hosting/HostedPlugin.h"
#include "signals/Signal.h"
#include "validate/Check.h"
#include "validate/SampleBuffer.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qxhost::validate {

class ScriptedRun {
public:
    ScriptedRun(CheckedModule& checked, const PluginDescription& plugin, std::uint64_t seed,
                std::int32_t blockLength);
    ~ScriptedRun() = default;
    ScriptedRun(const ScriptedRun&) = delete;
    ScriptedRun& operator=(const ScriptedRun&) = delete;
    ScriptedRun(ScriptedRun&&) = delete;
    ScriptedRun& operator=(ScriptedRun&&) = delete;

    // Runs one block of blockLength samples; false when the plugin faulted (fault() then
    // says where), after which the plugin is abandoned and runs no more.
    bool block(EventList& events);
    // From now on the inputs get exact zeros instead of noise.
    void silenceInputs() { silent_ = true; }
    // Whether every output sample the last block wrote is finite.
    bool outputFinite() const;
    // Names the first output sample of the last block that is subnormal; empty when none is.
    std::string subnormalOutput() const;
    const std::string& fault() const { return fault_; }

private:
    struct Channel {
        const PinDescription* pin;
        std::unique_ptr<SampleBuffer> buffer;
        std::unique_ptr<NoiseSignal> noise; // inputs only
    };

    std::int32_t blockLength_;
    std::unique_ptr<HostServices> host_;
    std::vector<Channel> channels_; // outlive the plugin, which keeps their addresses
    std::unique_ptr<HostedPlugin> hosted_;
    std::string fault_;
    bool silent_ = false;
};

} // namespace qxhost::validate
