#include "challenge/ControlTracks.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace qxhost::challenge {

namespace {

// A finite double beyond float's range is still a finite value: it is heard at float's
// largest, so that only what was sent non-finite counts as such.
float heardValue(double value) {
    constexpr double kLargest = std::numeric_limits<float>::max();
    return static_cast<float>(std::isfinite(value) ? std::clamp(value, -kLargest, kLargest)
                                                   : value);
}

} // namespace

ControlTracks::ControlTracks(const PluginDescription& plugin) {
    for (const PinDescription& pin : plugin.pins) {
        if (pin.direction == PinDirection::Out && !pin.isAudio() &&
            (pin.datatype == "float" || pin.datatype == "double")) {
            pins_.push_back({pin.id, pin.datatype == "double", 0.0F});
        }
    }
}

void ControlTracks::addBlock(std::span<const HostCall> calls, std::int32_t length,
                             std::vector<std::vector<float>>& tracks) {
    for (std::size_t k = 0; k < pins_.size(); ++k) {
        Pin& pin = pins_[k];
        std::vector<float>& track = tracks[k];
        const std::size_t begin = track.size();
        track.resize(begin + static_cast<std::size_t>(length), pin.held);
        const std::int32_t size = pin.isDouble ? sizeof(double) : sizeof(float);
        for (const HostCall& call : calls) {
            if (call.operation != HostOperation::SetPinValue || call.pinId != pin.id ||
                call.value != size || call.position < 0 || call.position >= length) {
                continue;
            }
            double value = 0.0;
            if (pin.isDouble) {
                std::memcpy(&value, call.data.data(), sizeof value);
            } else {
                float single = 0.0F;
                std::memcpy(&single, call.data.data(), sizeof single);
                value = single;
            }
            pin.held = heardValue(value);
            ++valuesHeard_;
            // Calls come in the order made; a later one at an earlier sample holds from there.
            std::fill(track.begin() + static_cast<std::ptrdiff_t>(begin + call.position),
                      track.end(), pin.held);
        }
    }
}

} // namespace qxhost::challenge
