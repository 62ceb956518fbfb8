/*
 * Announces an audio output's start through its ordinary state setter.
 */
#include "MpAudioPin.h"

namespace qx {

void AudioOutPin::announceInitialState() noexcept {
    // Reaches the owner only if streaming is still false; the host is told regardless.
    setStreamingState(true);
}

} // namespace qx
