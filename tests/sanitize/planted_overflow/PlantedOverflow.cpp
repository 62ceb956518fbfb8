// A delay line of kLength samples whose write index is allowed to reach kLength: the sample
// written there lies past the end of the heap block, where nothing in a plain build notices.
// Built with QX_WITHOUT_PLANTED_FAULT it is the same delay, correct.

#include "MpAudioPin.h"
#include "MpBase2.h"
#include "MpPluginClass.h"

#include <cstdint>
#include <memory>

namespace {

constexpr std::int32_t kLength = 64;
// The last write index: one too far, unless the module is built as the corrected twin.
#ifdef QX_WITHOUT_PLANTED_FAULT
constexpr std::int32_t kLastIndex = kLength - 1;
#else
constexpr std::int32_t kLastIndex = kLength;
#endif

class PlantedOverflow final : public qx::MpBase2 {
public:
    PlantedOverflow() : line(new float[kLength]()) {
        registerPin(input);
        registerPin(output);
        selectWorkRoutine(&PlantedOverflow::delay);
    }

    void delay(std::int32_t sampleCount) noexcept {
        const float* in = input.buffer();
        float* out = output.buffer();
        if (in == nullptr || out == nullptr) {
            return;
        }
        for (std::int32_t i = blockPosition; i < blockPosition + sampleCount; ++i) {
            out[i] = line[position % kLength];
            line[position] = in[i]; // the planted fault: position reaches kLength
            position = position == kLastIndex ? 0 : position + 1;
        }
    }

private:
    ~PlantedOverflow() override = default;

    qx::AudioInPin input;
    qx::AudioOutPin output;
    std::unique_ptr<float[]> line;
    std::int32_t position = 0;
};

// NOLINTNEXTLINE(cert-err58-cpp): a registration that cannot be made fails the module's load.
const qx::MpPluginClass<PlantedOverflow> plantedOverflowClass(u"QX Planted Overflow");

} // namespace
