#include "Nanfall.h"

#include <algorithm>
#include <array>
#include <bit>

namespace qx {

std::uint32_t nanfallPattern(std::int32_t mode) noexcept {
    static constexpr std::array<std::uint32_t, 3> kSpecialPatterns = {
        kQuietNanPattern, kPlusInfPattern, kMinusInfPattern};
    if (mode >= ModeNaN && mode < static_cast<std::int32_t>(kSpecialPatterns.size())) {
        return kSpecialPatterns[static_cast<std::size_t>(mode)];
    }
    return kPlusZeroPattern;
}

Nanfall::Nanfall() : outputValue(std::bit_cast<float>(kPlusZeroPattern)) {
    registerPin(modePin);
    registerPin(outputPin);
}

void Nanfall::onPinsChanged() noexcept {
    outputValue = std::bit_cast<float>(nanfallPattern(modePin.value));
    outputPin.setStreamingState(false);
    selectWorkRoutine(&Nanfall::fillRoutine);
}

void Nanfall::fillRoutine(std::int32_t sampleCount) noexcept {
    float* const buffer = outputPin.buffer();
    if (buffer == nullptr) {
        return; // no buffer handed over yet: nothing to write into
    }
    // A plain store loop, vectorised by the compiler; fill_n does nothing for n <= 0.
    std::fill_n(buffer + blockPosition, sampleCount, outputValue);
}

IMpUnknown* createNanfall() {
    auto* plugin = new Nanfall();
    return static_cast<IMpPlugin2*>(plugin);
}

} // namespace qx
