// Echo: the input with its repeats, every Time / Division seconds, each Feedback times the
// one before. The delay line is sized from the host's sample rate (onRateChanged), Mix and
// Feedback move smoothly to new values (the framework's ramps), Tone Dark darkens each repeat,
// and Bypass passes the input through. The controls keep to their ranges in the pins
// themselves, with the defaults the description states. Once the input stops streaming and
// the repeats have died away, the echo sleeps, and it wakes where the input comes back.
//
// Pins in the description's order: Input 0, Output 1, Time 2, Feedback 3, Mix 4, Division 5,
// Tone 6, Bypass 7.

#include "MpAudioPin.h"
#include "MpControlPin.h"
#include "MpPluginClass.h"
#include "MpProcessorBase.h"
#include "MpRangedPin.h"
#include "MpSmoothing.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <new>
#include <vector>

namespace {

constexpr float kLongestTime = 2.0F; // seconds, the description's max of Time
constexpr float kSmoothingSeconds = 0.01F;
constexpr std::int32_t kToneDark = 1;
constexpr float kDarkCoefficient = 0.3F; // of the way to each new repeat: a gentle lowpass
// A repeat this far down (-80 dB) is silence: the tail the echo rings for.
constexpr float kSilentRepeat = 1.0e-4F;
// Far below anything audible; a line left decaying would end in slow subnormal numbers.
constexpr float kFlushBelow = 1.0e-15F;
// The loudest repeat the line holds, +18 dBFS: a huge input rings no longer than a loud one.
constexpr float kLineCeiling = 8.0F;

// What goes into the line: a non-finite input (NaN, an infinity) is kept out of it, since
// it would come back with every repeat for good.
float lineSample(float value) {
    if (!std::isfinite(value) || std::fabs(value) < kFlushBelow) {
        return 0.0F;
    }
    return std::clamp(value, -kLineCeiling, kLineCeiling);
}

class Echo final : public qx::MpProcessorBase {
public:
    Echo() {
        registerPin(input);
        registerPin(output);
        registerPin(time);
        registerPin(feedback);
        registerPin(mix);
        registerPin(division);
        registerPin(tone);
        registerPin(bypass);
        selectWorkRoutine(&Echo::echo);
        // The ramps start at the defaults and take the host's first values without a ramp.
        mixRamp.jumpTo(mix.value);
        mixRamp.reset();
        feedbackRamp.jumpTo(feedback.value);
        feedbackRamp.reset();
    }

    void onRateChanged() noexcept override {
        const auto wanted = static_cast<std::size_t>(std::ceil(kLongestTime * sampleRate())) + 1;
        try {
            line.assign(wanted, 0.0F);
        } catch (const std::bad_alloc&) {
            // The old line stays, and with it a shorter longest delay.
        }
        writeAt = 0;
        const auto smoothing = static_cast<std::int32_t>(kSmoothingSeconds * sampleRate());
        mixRamp.setLength(smoothing);
        feedbackRamp.setTimeConstant(static_cast<float>(smoothing) / 4.0F);
        takeDelay();
    }

    void onPinsChanged() noexcept override {
        mixRamp.setTarget(mix.value);
        feedbackRamp.setTarget(feedback.value);
        toneStep = tone.value == kToneDark ? kDarkCoefficient : 1.0F;
        takeDelay();
        selectWorkRoutine(bypass.value ? &Echo::passThrough : &Echo::echo);
    }

    void echo(std::int32_t sampleCount) noexcept {
        const float* in = input.buffer();
        float* out = output.buffer();
        if (in == nullptr || out == nullptr || line.empty()) {
            return;
        }
        in += blockPosition;
        out += blockPosition;
        const std::size_t size = line.size();
        std::size_t write = writeAt;
        std::size_t read = (write + size - delaySamples) % size;
        // Both ramps hand out their moving samples first; the Mix ramp drives the loop and
        // the Feedback ramp's values are taken alongside, one a sample.
        float currentFeedback = feedbackRamp.value();
        std::int32_t feedbackMoving = feedbackRamp.moving(sampleCount);
        mixRamp.forEach(sampleCount, [&](std::int32_t i, float wet) {
            if (feedbackMoving > 0) {
                currentFeedback = feedbackRamp.next();
                --feedbackMoving;
            }
            const float repeat = line[read];
            darkened = lineSample(darkened + toneStep * (repeat - darkened));
            const float back = toneStep < 1.0F ? darkened : repeat;
            line[write] = lineSample(in[i] + currentFeedback * back);
            out[i] = in[i] + wet * (back - in[i]);
            write = write + 1 == size ? 0 : write + 1;
            read = read + 1 == size ? 0 : read + 1;
        });
        writeAt = write;
    }

    // Bypass: the input as it is, and a line that empties, so that the echo starts afresh.
    void passThrough(std::int32_t sampleCount) noexcept {
        const float* in = input.buffer();
        float* out = output.buffer();
        if (in == nullptr || out == nullptr || line.empty()) {
            return;
        }
        for (std::int32_t i = blockPosition; i < blockPosition + sampleCount; ++i) {
            out[i] = in[i];
            line[writeAt] = 0.0F;
            writeAt = writeAt + 1 == line.size() ? 0 : writeAt + 1;
        }
    }

private:
    ~Echo() override = default;

    // The delay in samples from Time, Division and the rate, and the tail it rings for.
    void takeDelay() noexcept {
        const double seconds = static_cast<double>(time.value) / division.value;
        const auto wanted = static_cast<std::size_t>(std::lround(seconds * sampleRate()));
        delaySamples = line.empty() ? 1 : std::clamp<std::size_t>(wanted, 1, line.size() - 1);
        // The repeats die away below kSilentRepeat after this many delays.
        const double repeats = feedback.value > 0.0F
                                   ? std::ceil(std::log(kSilentRepeat) / std::log(feedback.value))
                                   : 0.0;
        const double ringing = (repeats + 1.0) * static_cast<double>(delaySamples);
        sleepAfterInputsStop(ringing < std::numeric_limits<std::int32_t>::max()
                                 ? static_cast<std::int32_t>(ringing)
                                 : std::numeric_limits<std::int32_t>::max());
    }

    qx::AudioInPin input;
    qx::AudioOutPin output;
    qx::RangedFloatInPin time{0.1F, 0.01F, kLongestTime};
    qx::RangedFloatInPin feedback{0.35F, 0.0F, 0.95F};
    qx::RangedFloatInPin mix{0.5F, 0.0F, 1.0F};
    qx::RangedIntInPin division{1, 1, 8};
    qx::EnumInPin tone{0};
    qx::BoolInPin bypass{false};

    std::vector<float> line;
    std::size_t writeAt = 0;
    std::size_t delaySamples = 1;
    float toneStep = 1.0F;
    float darkened = 0.0F;
    qx::LinearRamp mixRamp;
    qx::OnePoleRamp feedbackRamp;
};

// NOLINTNEXTLINE(cert-err58-cpp): a registration that cannot be made fails the module's load.
const qx::MpPluginClass<Echo> echoClass(u"QX Echo");

} // namespace
