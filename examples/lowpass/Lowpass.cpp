// A one-pole lowpass: each output sample moves the state a fraction (Coefficient) of the way
// towards the input. Its state feeds back into itself, so once a NaN or an infinity has
// reached it, every later sample is NaN: the filter is poisoned for good. qxhost challenge
// shows this; examples/guarded_lowpass is the same filter made safe.

#include "MpAudioPin.h"
#include "MpBase2.h"
#include "MpControlPin.h"
#include "MpPluginClass.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {

// Of the way from the state to the input, per sample: a cut-off near 400 Hz at 48 kHz.
constexpr float kDefaultCoefficient = 0.05F;
// Far below anything audible. In silence the state decays towards zero and, left alone, ends
// in subnormal numbers and stays there, which many processors handle very slowly.
constexpr float kFlushBelow = 1e-15F;

float flushed(float state) {
    return std::fabs(state) < kFlushBelow ? 0.0F : state;
}

class Lowpass final : public qx::MpBase2 {
public:
    Lowpass() {
        registerPin(input);       // pin 0, "Input"
        registerPin(output);      // pin 1, "Output"
        registerPin(coefficient); // pin 2, "Coefficient"
        coefficient.value = kDefaultCoefficient;
        setSleepPolicy(qx::SleepPolicy::Never);
        selectWorkRoutine(&Lowpass::filter);
    }

    void filter(std::int32_t sampleCount) noexcept {
        const float* in = input.buffer();
        float* out = output.buffer();
        if (in == nullptr || out == nullptr) {
            return;
        }
        // std::clamp hands a NaN back as it is, and one NaN step would stay in the state for
        // good: a NaN coefficient is taken for the default.
        const float given = std::isnan(coefficient.value) ? kDefaultCoefficient : coefficient.value;
        const float step = std::clamp(given, 0.0F, 1.0F);
        for (std::int32_t i = blockPosition; i < blockPosition + sampleCount; ++i) {
            state = flushed(state + step * (in[i] - state));
            out[i] = state;
        }
    }

private:
    ~Lowpass() override = default;

    qx::AudioInPin input;
    qx::AudioOutPin output;
    qx::FloatInPin coefficient;
    float state = 0.0F;
};

// NOLINTNEXTLINE(cert-err58-cpp): a registration that cannot be made fails the module's load.
const qx::MpPluginClass<Lowpass> lowpassClass(u"QX Lowpass");

} // namespace
