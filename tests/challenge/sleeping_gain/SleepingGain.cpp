// Halves its input, and sleeps a short tail after its input stops streaming, on the
// framework's own rule: what challenge must judge on the value it holds while asleep and on
// how it wakes when the clean signal streams again.

#include "MpAudioPin.h"
#include "MpPluginClass.h"
#include "MpProcessorBase.h"

#include <cstdint>

namespace {

constexpr float kGain = 0.5F;
// Much shorter than challenge's stimulus, so that the gain falls asleep within it.
constexpr std::int32_t kTailSamples = 64;

class SleepingGain final : public qx::MpProcessorBase {
public:
    SleepingGain() {
        registerPin(input);  // pin 0, "Input"
        registerPin(output); // pin 1, "Output"
        sleepAfterInputsStop(kTailSamples);
        selectWorkRoutine(&SleepingGain::halve);
    }

    void halve(std::int32_t sampleCount) noexcept {
        const float* in = input.buffer();
        float* out = output.buffer();
        if (in == nullptr || out == nullptr) {
            return;
        }
        for (std::int32_t i = blockPosition; i < blockPosition + sampleCount; ++i) {
            out[i] = kGain * in[i];
        }
    }

private:
    ~SleepingGain() override = default;

    qx::AudioInPin input;
    qx::AudioOutPin output;
};

// NOLINTNEXTLINE(cert-err58-cpp): a registration that cannot be made fails the module's load.
const qx::MpPluginClass<SleepingGain> sleepingGainClass(u"QX Sleeping Gain");

} // namespace
