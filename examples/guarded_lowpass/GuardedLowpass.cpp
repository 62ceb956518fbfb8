// The one-pole lowpass of examples/lowpass, guarded: a sample that is not finite (NaN or an
// infinity) resets the state to silence and comes out as silence, so that nothing but finite
// values ever reaches the feedback. After a special value the filter starts afresh and is
// back with the signal within a few hundred samples; qxhost challenge calls that ok.

#include "MpAudioPin.h"
#include "MpBase2.h"
#include "MpControlPin.h"
#include "MpPluginClass.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {

constexpr float kDefaultCoefficient = 0.05F;
// Far below anything audible. In silence the state decays towards zero and, left alone, ends
// in subnormal numbers and stays there, which many processors handle very slowly.
constexpr float kFlushBelow = 1e-15F;

float flushed(float state) {
    return std::fabs(state) < kFlushBelow ? 0.0F : state;
}

class GuardedLowpass final : public qx::MpBase2 {
public:
    GuardedLowpass() {
        registerPin(input);       // pin 0, "Input"
        registerPin(output);      // pin 1, "Output"
        registerPin(coefficient); // pin 2, "Coefficient"
        coefficient.value = kDefaultCoefficient;
        setSleepPolicy(qx::SleepPolicy::Never);
        selectWorkRoutine(&GuardedLowpass::filter);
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
            if (std::isfinite(in[i])) {
                state += step * (in[i] - state);
            } else {
                state = 0.0F;
            }
            state = flushed(state);
            out[i] = state;
        }
    }

private:
    ~GuardedLowpass() override = default;

    qx::AudioInPin input;
    qx::AudioOutPin output;
    qx::FloatInPin coefficient;
    float state = 0.0F;
};

// NOLINTNEXTLINE(cert-err58-cpp): a registration that cannot be made fails the module's load.
const qx::MpPluginClass<GuardedLowpass> guardedLowpassClass(u"QX Guarded Lowpass");

} // namespace
