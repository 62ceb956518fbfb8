#include "MpAudioPin.h"

namespace qx {

void AudioOutPin::announceInitialState() noexcept {
    setStreamingState(true);
}

void AudioOutPin::setStreamingState(bool isStreaming, std::int32_t position) noexcept {
    const std::int32_t at = resolvePosition(position);
    if (streaming != isStreaming) {
        streaming = isStreaming;
        notifyOwnerStreaming(isStreaming);
    }
    IMpHostServices* const services = ownerHost();
    if (services == nullptr) {
        return;
    }
    if (!streaming) {
        services->fillSleepCountdown(ownerSleepCountdown());
    }
    services->setPinStreaming(at, id(), streaming ? 1 : 0);
}

} // namespace qx
