/*
 * Turns the Mode pin into a single float and fills the output with it: a pin change recomputes the
 * value and selects the work routine, which writes that value from the current block position.
 */
#include "Nanfall.h"

#include <array>
#include <bit>

namespace qx {

std::uint32_t nanfallPattern(std::int32_t mode) noexcept {
    static constexpr std::array<std::uint32_t, 3> kSpecialPatterns = {
        kQuietNanPattern, kPlusInfPattern, kMinusInfPattern};
    // The lower bound keeps a negative mode from the cast, where -1 would become a huge index; 1
    // picks +inf, while 3 equals the table's size and falls through to +0.
    if (mode >= ModeNaN && mode < static_cast<std::int32_t>(kSpecialPatterns.size())) {
        return kSpecialPatterns[static_cast<std::size_t>(mode)];
    }
    return kPlusZeroPattern;
}

namespace {

ProcessRoutine fillRoutineForCpu() noexcept {
#if defined(QX_WIDE_STORES)
    // Asked at run time, since a build with the wide routine may still run on a CPU that would
    // fault on its instructions.
    if (cpuHasWideStores()) {
        return ProcessRoutine::of<&Nanfall::wideFillRoutine>();
    }
#endif
    return ProcessRoutine::of<&Nanfall::fillRoutine>();
}

} // namespace

Nanfall::Nanfall()
    : outputValue(std::bit_cast<float>(kPlusZeroPattern)), fillForCpu(fillRoutineForCpu()) {
    registerPin(modePin);
    registerPin(outputPin);
}

void Nanfall::onPinsChanged() noexcept {
    outputValue = std::bit_cast<float>(nanfallPattern(modePin.value));
    // Holds even for NaN or infinity, as the value stays constant until the next pin change.
    outputPin.setStreamingState(false);
    selectWorkRoutine(fillForCpu);
}

void Nanfall::fillRoutine(std::int32_t sampleCount) noexcept {
    float* const buffer = outputPin.buffer();
    if (buffer == nullptr) {
        return; // no buffer handed over yet: nothing to write into
    }
    fillSamplesNarrow(buffer + blockPosition, sampleCount, outputValue);
}

#if defined(QX_WIDE_STORES)
void Nanfall::wideFillRoutine(std::int32_t sampleCount) noexcept {
    float* const buffer = outputPin.buffer();
    if (buffer == nullptr) {
        return;
    }
    fillSamplesWide(buffer + blockPosition, sampleCount, outputValue);
}
#endif

IMpUnknown* createNanfall() {
    // The destructor is private, so the caller gives the object up by releasing its reference.
    auto* plugin = new Nanfall();
    return static_cast<IMpPlugin2*>(plugin);
}

} // namespace qx
