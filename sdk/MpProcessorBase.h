#pragma once
/// @file
/// The base for plugins that work at a sample rate: a delay, a filter, an oscillator. On top of
/// MpBase2 it asks the host for the rate and the longest block (IMpHostTiming, only a plugin of
/// this base asks) and tells the plugin through onRateChanged; and it lets an effect sleep once
/// all its audio inputs have stopped streaming and its own tail has rung out, and wake at the
/// sample where an input streams again.

#include "MpBase2.h"
#include "qx/MpHostInterfaces.h"

#include <cstdint>

namespace qx {

class MpProcessorBase : public MpBase2 {
public:
    /// The rate assumed until a host tells one, and by a host that does not offer its timing.
    static constexpr double kAssumedSampleRate = 48000.0;
    /// No tail declared: the outputs stream whatever the inputs do.
    static constexpr std::int32_t kNoTail = -1;

    MpProcessorBase(const MpProcessorBase&) = delete;
    MpProcessorBase& operator=(const MpProcessorBase&) = delete;
    MpProcessorBase(MpProcessorBase&&) = delete;
    MpProcessorBase& operator=(MpProcessorBase&&) = delete;

    // IMpPlugin2, IoldSchoolInitialisation and IMpLegacyInitialization
    /// Attaches the host as MpBase2 does, then asks it for its timing and calls onRateChanged.
    MpResult setHost(IMpUnknown* hostUnknown) noexcept override;

    // IMpPlugin2 and IMpPlugin
    /// The host's sign that its timing changed: asks again and calls onRateChanged when the
    /// rate or the longest block differs. Answers ResultOk; the argument is not read.
    MpResult prepare(const void* context) noexcept override;
    /// MpBase2's block processing, with the inputs' streaming watched when a tail is declared.
    void process(std::int32_t sampleCount, const MpEventRecord* events) noexcept override;

    /// Called at attachment, before the first process, with sampleRate() and longestBlock()
    /// set, and again whenever either changes. The default does nothing.
    virtual void onRateChanged() noexcept;

    /// Samples per second: what the host told, else kAssumedSampleRate.
    double sampleRate() const noexcept { return timing.sampleRate; }
    /// The most samples one process call brings; 0 while the host has not said.
    std::int32_t longestBlock() const noexcept { return timing.longestBlock; }

protected:
    MpProcessorBase() = default;
    /// Releases the host's timing interface.
    ~MpProcessorBase() override;

    /// Lets the plugin sleep on silent input, on the automatic sleep policy: once every audio
    /// input has stopped streaming and tailSamples more samples have been produced, all audio
    /// outputs are set not streaming (the host's countdown then runs and the plugin sleeps);
    /// at the sample where an input streams again they are set streaming. kNoTail (the
    /// default) turns it off. Call it from the constructor or onRateChanged.
    void sleepAfterInputsStop(std::int32_t tailSamples) noexcept { tail = tailSamples; }

private:
    /// Reads the host's timing; calls onRateChanged the first time and on a change.
    void refreshTiming() noexcept;
    /// The first notice in events that an audio input streams, while the outputs sleep on
    /// silence: sets them streaming at its position before the block runs.
    void wakeOnStreamingInput(std::int32_t sampleCount, const MpEventRecord* events) noexcept;
    /// After a block that told inputs' states: starts the tail when all have stopped, ends it
    /// when one streams. lastStop is where the last stop notice lay.
    void followInputs(std::int32_t sampleCount, std::int32_t lastStop) noexcept;
    /// Counts the tail down by a block; at its end sets the outputs not streaming.
    void countTail(std::int32_t sampleCount) noexcept;
    void setAudioOutputsStreaming(bool streaming, std::int32_t position) noexcept;
    bool anyAudioInputStreams() const noexcept;

    enum class InputState : std::uint8_t { Streaming, Tail, Settled };

    IMpHostTiming* hostTiming = nullptr; ///< counted, released at destruction
    MpTiming timing{kAssumedSampleRate, 0, 0};
    bool timingAnnounced = false;
    std::int32_t tail = kNoTail;
    std::int32_t tailLeft = 0;
    InputState inputState = InputState::Streaming;
};

} // namespace qx
