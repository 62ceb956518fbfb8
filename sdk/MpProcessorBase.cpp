/*
 * Keeps a plugin's sample rate and longest block in step with the host, and switches its audio
 * outputs off and on as its audio inputs stop and stream again. Timing is read at attachment and
 * at prepare, and is stored before the plugin is told. Around each block, process drives a small
 * state machine: Streaming until all audio inputs stop, Tail while the declared samples run out,
 * Settled once the outputs are off. An input that streams again leads back to Streaming.
 */
#include "MpProcessorBase.h"

#include "MpAudioPin.h"
#include "qx/MpPinCodes.h"

#include <algorithm>
#include <cmath>

namespace qx {

namespace {

bool isAudioInput(const MpPinBase& pin) noexcept {
    return pin.direction() == PinDirectionIn && pin.datatype() == PinDatatypeAudio;
}

// A position inside a block of sampleCount samples, for a notification to the host.
std::int32_t insideBlock(std::int32_t position, std::int32_t sampleCount) noexcept {
    // A position one past the end, such as 64 in a block of 64, becomes 63; an empty block gives
    // 0.
    return std::clamp(position, 0, std::max(sampleCount - 1, 0));
}

} // namespace

MpProcessorBase::~MpProcessorBase() {
    if (hostTiming != nullptr) {
        hostTiming->release();
    }
}

MpResult MpProcessorBase::setHost(IMpUnknown* hostUnknown) noexcept {
    const MpResult result = MpBase2::setHost(hostUnknown);
    // Queried only while none is held, so a repeated setHost adds no second reference to release.
    if (hostUnknown != nullptr && hostTiming == nullptr) {
        // A host that does not know the identifier may leave the slot as it was.
        void* answer = nullptr;
        if (hostUnknown->queryInterface(&kIidHostTiming, &answer) == ResultOk) {
            hostTiming = static_cast<IMpHostTiming*>(answer);
        }
    }
    refreshTiming();
    return result;
}

MpResult MpProcessorBase::prepare(const void* /*context*/) noexcept {
    refreshTiming();
    return ResultOk;
}

void MpProcessorBase::onRateChanged() noexcept {}

void MpProcessorBase::refreshTiming() noexcept {
    MpTiming now = timing;
    MpTiming told{};
    // told starts zeroed, so a host that answers ResultOk without writing fails the rate test.
    // Rate and block length are taken together or not at all.
    if (hostTiming != nullptr && hostTiming->getTiming(&told) == ResultOk &&
        std::isfinite(told.sampleRate) && told.sampleRate > 0.0 && told.longestBlock >= 0) {
        now.sampleRate = told.sampleRate;
        now.longestBlock = told.longestBlock;
    }
    const bool changed =
        now.sampleRate != timing.sampleRate || now.longestBlock != timing.longestBlock;
    timing = now;
    if (changed || !timingAnnounced) {
        timingAnnounced = true;
        onRateChanged();
    }
}

void MpProcessorBase::process(std::int32_t sampleCount, const MpEventRecord* events) noexcept {
    if (tail == kNoTail || events == nullptr) {
        MpBase2::process(sampleCount, events);
        if (tail != kNoTail && inputState == InputState::Tail) {
            countTail(sampleCount);
        }
        return;
    }
    // The notices are looked at before the block runs, so that outputs asleep on silence are
    // awake from the sample where an input streams again, whatever routine was active.
    bool toldInputs = false;
    std::int32_t lastStop = 0;
    for (const MpEventRecord* event = events; event != nullptr; event = event->next) {
        bool streaming = false;
        const MpPinBase* const pin =
            event->eventType == EventInputStreaming ? findPin(event->pinId) : nullptr;
        if (pin == nullptr || !isAudioInput(*pin) || !inputStreamingState(*event, &streaming)) {
            continue;
        }
        toldInputs = true;
        const std::int32_t position = insideBlock(event->sampleOffset, sampleCount);
        if (!streaming) {
            // Only Settled needs a wake: in Tail the outputs have not been switched off yet. The
            // state changes at once, so later notices in this block do not wake them again.
            lastStop = position;
        } else if (inputState == InputState::Settled) {
            setAudioOutputsStreaming(true, position);
            inputState = InputState::Streaming;
        }
    }
    MpBase2::process(sampleCount, events);
    if (toldInputs) {
        followInputs(sampleCount, lastStop);
    } else if (inputState == InputState::Tail) {
        countTail(sampleCount);
    }
}

void MpProcessorBase::followInputs(std::int32_t sampleCount, std::int32_t lastStop) noexcept {
    if (anyAudioInputStreams()) {
        inputState = InputState::Streaming;
        return;
    }
    if (inputState == InputState::Streaming) {
        // The tail runs from the stop on; what of it this block produced is spent already.
        inputState = InputState::Tail;
        // With a tail of 100 and a stop at sample 10 of a 64-sample block, 110 - 64 leaves 46 for
        // the following blocks.
        tailLeft = tail + lastStop;
        countTail(sampleCount);
    } else if (inputState == InputState::Tail) {
        countTail(sampleCount);
    }
}

void MpProcessorBase::countTail(std::int32_t sampleCount) noexcept {
    tailLeft -= sampleCount;
    if (tailLeft <= 0) {
        // tailLeft is now zero or negative, so the sum is where the tail ended: 46 left before a
        // block of 64 gives -18, hence position 46.
        setAudioOutputsStreaming(false, insideBlock(sampleCount + tailLeft, sampleCount));
        inputState = InputState::Settled;
    }
}

void MpProcessorBase::setAudioOutputsStreaming(bool streaming, std::int32_t position) noexcept {
    for (const auto& [id, pin] : pins) {
        if (pin->direction() == PinDirectionOut && pin->datatype() == PinDatatypeAudio) {
            if (auto* const output = dynamic_cast<AudioOutPin*>(pin)) {
                output->setStreamingState(streaming, position);
            }
        }
    }
}

bool MpProcessorBase::anyAudioInputStreams() const noexcept {
    for (const auto& [id, pin] : pins) {
        if (isAudioInput(*pin)) {
            const auto* const input = dynamic_cast<const AudioInPin*>(pin);
            // An audio input of another class cannot be asked, so it counts as streaming and holds
            // off the tail.
            if (input == nullptr || input->isStreaming()) {
                return true;
            }
        }
    }
    return false;
}

} // namespace qx
