#pragma once
// Drives one plugin block by block as a host does: every audio pin gets a buffer, outputs are
// filled with the untouched pattern before each block, and a plugin that asked to sleep is not
// called again until the host has events for it. While it sleeps, and wherever it leaves
// samples untouched, an output holds the last sample the plugin produced.

#include "description/Description.h"
#include "hosting/HostServices.h"
#include "hosting/HostedPlugin.h"

#include <cstdint>
#include <span>
#include <vector>

namespace qxhost {

struct AudioBuffer {
    const PinDescription* pin = nullptr;
    std::vector<float> samples;
    QxResult setBufferResult = QX_RESULT_OK;
    std::uint32_t heldBefore = 0; // what the output held when the block began
    std::uint32_t held = 0;       // what it holds after the block
};

class BlockHost {
public:
    BlockHost(HostedPlugin& plugin, HostServices& host, const PluginDescription& description,
              std::int32_t maxBlock);

    // Runs one block of sampleCount samples (at most maxBlock). Returns false when the plugin
    // was asleep and not called; its outputs then hold their values.
    bool runBlock(std::int32_t sampleCount, const QxEventRecord* events);

    bool asleep() const { return asleep_; }
    const std::vector<AudioBuffer>& outputs() const { return outputs_; }
    const std::vector<AudioBuffer>& inputs() const { return inputs_; }
    // The first sampleCount samples of an output as a listener hears them: untouched samples
    // continue the held value.
    std::vector<float> heard(const AudioBuffer& output, std::int32_t sampleCount) const;

private:
    HostedPlugin& plugin_;
    HostServices& host_;
    std::vector<AudioBuffer> outputs_;
    std::vector<AudioBuffer> inputs_;
    bool asleep_ = false;
};

} // namespace qxhost
