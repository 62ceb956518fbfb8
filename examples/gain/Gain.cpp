// Gain: every sample of the audio input times the Gain control, into the audio output.
//
// The pins are registered in the order the description lists them, so they get the ids the
// host reads from it: Input 0, Gain 1, Output 2.

#include "MpAudioPin.h"
#include "MpBase2.h"
#include "MpControlPin.h"
#include "MpPluginClass.h"

#include <cstdint>

namespace {

class Gain final : public qx::MpBase2 {
public:
    Gain() {
        registerPin(input);
        registerPin(gain);
        registerPin(output);
        // An effect works from the first block on. Its output streams from the start event
        // on and is never set not streaming, so the plugin never sleeps.
        selectWorkRoutine(&Gain::scale);
    }

    // Produces sampleCount samples from blockPosition: a routine is called once per segment
    // between events, so it must start where the segment starts, not at 0.
    void scale(std::int32_t sampleCount) noexcept {
        const float* in = input.buffer();
        float* out = output.buffer();
        if (in == nullptr || out == nullptr) {
            return; // the host has not handed over its buffers
        }
        in += blockPosition;
        out += blockPosition;
        // Gain's latest value, taken by the framework before this segment began.
        const float factor = gain.value;
        for (std::int32_t i = 0; i < sampleCount; ++i) {
            out[i] = in[i] * factor;
        }
    }

private:
    ~Gain() override = default;

    qx::AudioInPin input;
    qx::FloatInPin gain;
    qx::AudioOutPin output;
};

// Registered with the module's factory when the module loads; the identifier is the
// description's Plugin id.
const qx::MpPluginClass<Gain> gainClass(u"QX Gain");

} // namespace
