// An envelope follower that levels its input: the envelope jumps to each sample's magnitude
// and falls back slowly, and the output is the input times Level over the envelope. An
// infinity makes the envelope infinite, and an infinite envelope falling by a factor stays
// infinite: the gain is 0 from then on, and the output is silence, finite and wrong for good.
// qxhost challenge calls that stuck. NaN samples are passed over by fmax and do no harm.

#include "MpAudioPin.h"
#include "MpBase2.h"
#include "MpControlPin.h"
#include "MpPluginClass.h"

#include <cmath>
#include <cstdint>

namespace {

constexpr float kDefaultLevel = 0.25F;
// Per sample, the envelope falls to this fraction of itself: about 140 ms at 48 kHz.
constexpr float kRelease = 0.99985F;
// An envelope below this is taken as this, so that silence is not amplified without bound.
constexpr float kFloor = 1e-3F;

class EnvelopeFollower final : public qx::MpBase2 {
public:
    EnvelopeFollower() {
        registerPin(input);  // pin 0, "Input"
        registerPin(output); // pin 1, "Output"
        registerPin(level);  // pin 2, "Level"
        level.value = kDefaultLevel;
        setSleepPolicy(qx::SleepPolicy::Never);
        selectWorkRoutine(&EnvelopeFollower::follow);
    }

    void follow(std::int32_t sampleCount) noexcept {
        const float* in = input.buffer();
        float* out = output.buffer();
        if (in == nullptr || out == nullptr) {
            return;
        }
        for (std::int32_t i = blockPosition; i < blockPosition + sampleCount; ++i) {
            envelope = std::fmax(std::fabs(in[i]), envelope * kRelease);
            out[i] = in[i] * (level.value / std::fmax(envelope, kFloor));
        }
    }

private:
    ~EnvelopeFollower() override = default;

    qx::AudioInPin input;
    qx::AudioOutPin output;
    qx::FloatInPin level;
    float envelope = 0.0F;
};

// NOLINTNEXTLINE(cert-err58-cpp): a registration that cannot be made fails the module's load.
const qx::MpPluginClass<EnvelopeFollower> envelopeFollowerClass(u"QX Envelope Follower");

} // namespace
