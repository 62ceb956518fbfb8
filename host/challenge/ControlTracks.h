#pragma once
// What a plugin sends on its number control outputs, heard as a listener of a control hears
// it: each value holds from its sample until the next, from 0 before the first. A plugin with
// no audio output is judged on these tracks as another is on its audio.

#include "description/Description.h"
#include "hosting/HostServices.h"

#include <cstdint>
#include <span>
#include <vector>

namespace qxhost::challenge {

class ControlTracks {
public:
    // The plugin's output control pins of datatype float or double, in pin order.
    explicit ControlTracks(const PluginDescription& plugin);

    std::size_t size() const { return pins_.size(); }
    // The values heard so far, on all the pins.
    std::int64_t valuesHeard() const { return valuesHeard_; }

    // Adds a block of length samples to each track (tracks[k] for pin k) from the block's
    // host calls; a value sent for a pin of another size, or at a sample outside the block,
    // is not heard.
    void addBlock(std::span<const HostCall> calls, std::int32_t length,
                  std::vector<std::vector<float>>& tracks);

private:
    struct Pin {
        std::int32_t id = 0;
        bool isDouble = false;
        float held = 0.0F;
    };
    std::vector<Pin> pins_;
    std::int64_t valuesHeard_ = 0;
};

} // namespace qxhost::challenge
