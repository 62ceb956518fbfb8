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

// Every output sample a run produced, by output in pin order, as bit patterns.
using Recording = std::vector<std::vector<std::uint32_t>>;

// The first sample, below end, at which two recordings differ; end when none does.
std::int32_t firstDifference(const Recording& a, const Recording& b, std::int32_t end);

class ScriptedRun {
public:
    // Blocks are of blockLength samples unless a block says otherwise, never longer. With a
    // sampleRate the host offers its timing, that rate and blockLength as the longest block,
    // from before the plugin is created, as qxhost run does; without one it offers none.
    ScriptedRun(CheckedModule& checked, const PluginDescription& plugin, std::uint64_t seed,
                std::int32_t blockLength, double sampleRate = 0.0);
    ~ScriptedRun() = default;
    ScriptedRun(const ScriptedRun&) = delete;
    ScriptedRun& operator=(const ScriptedRun&) = delete;
    ScriptedRun(ScriptedRun&&) = delete;
    ScriptedRun& operator=(ScriptedRun&&) = delete;

    // Runs one block of blockLength samples; false when the plugin faulted (fault() then
    // says where), after which the plugin is abandoned and runs no more. Once the check's work
    // is cut short (WorkCut.h), throws SkipCheck instead, unless the check judges on what ran.
    bool block(EventList& events) { return block(events, blockLength_); }
    bool block(EventList& events, std::int32_t length);
    // From now on every output sample produced is kept, by output, in pin order; a sample left
    // unwritten is kept as the one before it, as a host holds an output that does not stream.
    void record() { recording_ = true; }
    const Recording& recorded() const { return recorded_; }
    // How long the last process call took.
    std::chrono::nanoseconds lastCall() const { return lastCall_; }
    // Hands the plugin new buffers for every audio pin and makes the old ones no-access, so
    // that a plugin still using one faults.
    void replaceBuffers();
    // From now on the inputs get exact zeros instead of noise, or noise again.
    void silenceInputs() { silent_ = true; }
    void resumeInputs() { silent_ = false; }
    // Changes what the host's timing reports (a longest block of at most blockLength) and
    // calls the plugin's prepare, as a host does before the next block.
    void retime(double sampleRate, std::int32_t longestBlock);
    // From now on a plugin that asked to sleep is not called for a block without events, as a
    // host lets it sleep; its outputs then hold their values. Events wake it.
    void letSleep() { letSleep_ = true; }
    // The check judges on the blocks it ran and stops at the cut itself.
    void judgeOnWhatRuns() { judgedOnWhatRuns_ = true; }
    bool asleep() const { return asleep_; }
    // Whether the plugin processed the last block (it was not asleep).
    bool processedLast() const { return processedLast_; }
    // What the last block did wrong with the host's buffers: the first sample written outside
    // the block, or of an output that streamed throughout the block left unwritten; empty when
    // nothing was.
    std::string bufferProblem() const;
    // Whether the output streams, as the plugin last told the host.
    bool outputStreams(const PinDescription& pin) const { return host_->isStreaming(pin.id); }
    // Whether every output sample the last block wrote is finite.
    bool outputFinite() const;
    // The largest magnitude among the finite output samples the last block wrote.
    float outputPeak() const;
    // Names the first output sample of the last block that is subnormal; empty when none is.
    std::string subnormalOutput() const;
    const std::string& fault() const { return fault_; }

private:
    void keepOutputs();

    struct Channel {
        const PinDescription* pin;
        std::unique_ptr<SampleBuffer> buffer;
        std::unique_ptr<NoiseSignal> noise; // inputs only
        bool streamedBefore = true;         // outputs: as the last block began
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
    bool letSleep_ = false;
    bool judgedOnWhatRuns_ = false;
    bool asleep_ = false;
    bool processedLast_ = false;
    bool recording_ = false;
    Recording recorded_;
    std::chrono::nanoseconds lastCall_{0};
};

} // namespace qxhost::validate
