#pragma once
// Drives one plugin block by block as a host does: every audio pin gets a buffer that ends at a
// no-access page, inputs are filled from the input source (silence without one) and outputs
// with the untouched pattern before each block, and a plugin that asked to sleep is not called
// again until the host has events for it. While it sleeps, and wherever it leaves samples
// untouched, an output holds the last sample the plugin produced.

#include "description/Description.h"
#include "hosting/GuardedSamples.h"
#include "hosting/HostServices.h"
#include "hosting/HostedPlugin.h"
#include "hosting/InputSource.h"

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace qxhost {

struct AudioBuffer {
    const PinDescription* pin = nullptr;
    std::unique_ptr<GuardedSamples> storage;
    std::span<float> samples; // maxBlock samples, handed to the plugin with setBuffer
    QxResult setBufferResult = QX_RESULT_OK;
    std::uint32_t heldBefore = 0; // what the output held when the block began
    std::uint32_t held = 0;       // what it holds after the block
};

class BlockHost {
public:
    BlockHost(HostedPlugin& plugin, HostServices& host, const PluginDescription& description,
              std::int32_t maxBlock);
    BlockHost(const BlockHost&) = delete;
    BlockHost& operator=(const BlockHost&) = delete;
    BlockHost(BlockHost&&) = delete;
    BlockHost& operator=(BlockHost&&) = delete;
    ~BlockHost() = default;

    // Where the audio inputs' samples come from from the next block on; null for silence. The
    // source must outlive its use here.
    void setInputSource(InputSource* source) { source_ = source; }

    // Fills the audio inputs for the next block now, so that what they hold can be looked at
    // before the block's events are made; the next runBlock takes them as they are. Returns
    // the inputs in pin order.
    std::span<const std::span<float>> fillInputsAhead(std::int32_t sampleCount);

    // Runs one block of sampleCount samples (at most maxBlock). Returns false when the plugin
    // was asleep and not called; its outputs then hold their values.
    bool runBlock(std::int32_t sampleCount, const QxEventRecord* events);

    bool asleep() const { return asleep_; }
    // How long the plugin's process took in the last block, in seconds; 0 when it was asleep.
    double processSeconds() const { return processSeconds_; }
    std::int32_t maxBlock() const { return maxBlock_; }
    const std::vector<AudioBuffer>& outputs() const { return outputs_; }
    // The audio inputs in pin order; after runBlock, what the plugin was given.
    const std::vector<AudioBuffer>& inputs() const { return inputs_; }
    // The first sampleCount samples of an output as a listener hears them: untouched samples
    // continue the held value.
    std::vector<float> heard(const AudioBuffer& output, std::int32_t sampleCount) const;
    // The same into the first sampleCount samples of into, which must hold that many; this
    // one allocates nothing.
    void heard(const AudioBuffer& output, std::int32_t sampleCount, std::span<float> into) const;

private:
    void fillInputs(std::int32_t sampleCount);

    HostedPlugin& plugin_;
    HostServices& host_;
    std::int32_t maxBlock_;
    std::vector<AudioBuffer> outputs_;
    std::vector<AudioBuffer> inputs_;
    std::vector<std::span<float>> inputViews_; // what the source writes into
    InputSource* source_ = nullptr;
    bool filledAhead_ = false;
    bool asleep_ = false;
    double processSeconds_ = 0.0;
};

} // namespace qxhost
