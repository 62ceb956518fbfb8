#pragma once
/// @file
/// Audio pins: a block of 32-bit float samples in a buffer of the host's. The output pin also
/// reports whether it is streaming, which drives the owner's sleep.

#include "MpPinBase.h"
#include "qx/MpPinCodes.h"

namespace qx {

/// The part of every audio pin: the host's buffer for the current block.
class MpAudioPinBase : public MpPinBase {
public:
    MpAudioPinBase() noexcept : MpPinBase(BaseOnEvent{}) {}

    void setBuffer(float* buffer) noexcept override { samples = buffer; }
    /// Calls the handler; final, so that an audio pin without one skips the second pass.
    void onEvent(const MpEventRecord* event) noexcept final { MpPinBase::onEvent(event); }
    std::int32_t datatype() const noexcept override { return PinDatatypeAudio; }
    PinHandler defaultHandler() const noexcept override { return nullptr; }

    /// The host's buffer for the current block, or null before the first setBuffer.
    float* buffer() const noexcept { return samples; }

private:
    float* samples = nullptr;
};

/// An audio input: the host's buffer holds the block's input samples. A routine reads its n
/// samples from buffer() + blockPosition and never writes there; the buffer is the host's.
/// The pin also knows whether its signal streams, as the host tells it with
/// EventInputStreaming; it counts as streaming until told otherwise.
class AudioInPin : public MpAudioPinBase {
public:
    std::int32_t direction() const noexcept override { return PinDirectionIn; }
    /// Inputs are never asked to announce anything; this does nothing.
    void announceInitialState() noexcept override {}
    /// A streaming notice takes effect in the first pass, so that onEvent and onPinsChanged
    /// of its position see the new state.
    void beforeEvent(const MpEventRecord* event) noexcept override {
        bool now = streaming;
        if (event->eventType == EventInputStreaming && inputStreamingState(*event, &now)) {
            streamingChanged = now != streaming;
            streaming = now;
        }
    }
    void afterEvent(const MpEventRecord* event) noexcept override {
        if (event->eventType == EventInputStreaming) {
            streamingChanged = false;
        }
    }

    /// The host's input samples for the current block, read only; null before the first
    /// setBuffer.
    const float* buffer() const noexcept { return MpAudioPinBase::buffer(); }
    /// Whether the input's signal streams, as the host last told; true until it tells.
    bool isStreaming() const noexcept { return streaming; }
    /// True from the first to the third pass of a position at which the input's streaming
    /// state changed, so while onEvent and onPinsChanged run for it.
    bool streamingChanged = false;

private:
    bool streaming = true;
};

/// An audio output: the plugin's routine writes its samples into buffer() from blockPosition on,
/// and setStreamingState tells the host whether they change.
class AudioOutPin : public MpAudioPinBase {
public:
    std::int32_t direction() const noexcept override { return PinDirectionOut; }
    /// At start the output announces itself as streaming.
    void announceInitialState() noexcept override;

    /// Only a change reaches the owner; every call that leaves the pin not streaming has the
    /// host refill the owner's sleep countdown first; every call reports the state to the host.
    /// Inline: a plugin calls it from its hooks, often with constant arguments.
    void setStreamingState(bool isStreaming, std::int32_t position = kAtBlockPosition) noexcept {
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

    bool isStreaming() const noexcept { return streaming; }

private:
    bool streaming = false;
};

} // namespace qx
