#pragma once
// One plugin under challenge, hosted with a buffer between no-access pages for each of its
// audio pins: every input gets the samples it is handed, every output is recorded over the
// whole run as a listener hears it (an untouched sample continues the last one produced).

#include "challenge/Measures.h"
#include "description/Description.h"
#include "hosting/HostServices.h"
#include "hosting/HostedPlugin.h"
#include "validate/SampleBuffer.h"

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace qxhost::challenge {

class ChallengedPlugin {
public:
    // Creates the plugin through factory; throws HostError when that fails.
    ChallengedPlugin(QxFactory* factory, const PluginDescription& plugin, std::int32_t maxBlock,
                     std::int64_t runLength);
    ChallengedPlugin(const ChallengedPlugin&) = delete;
    ChallengedPlugin& operator=(const ChallengedPlugin&) = delete;
    ChallengedPlugin(ChallengedPlugin&&) = delete;
    ChallengedPlugin& operator=(ChallengedPlugin&&) = delete;
    ~ChallengedPlugin() = default;

    // One block: input into every audio input, then process. Returns the seconds that process
    // took.
    double runBlock(std::span<const float> input, const QxEventRecord* events);
    const Outputs& outputs() const { return recorded_; }

private:
    struct PinBuffer {
        const PinDescription* pin;
        std::unique_ptr<validate::SampleBuffer> buffer;
        std::uint32_t held = 0; // outputs: the last sample produced
    };

    std::unique_ptr<HostServices> host_;
    std::vector<PinBuffer> inputs_; // the buffers outlive the plugin, which keeps their addresses
    std::vector<PinBuffer> outputs_;
    HostedPlugin plugin_;
    Outputs recorded_;
};

} // namespace qxhost::challenge
