#pragma once
// A diagnostic source of special float values: writes one exact 32-bit pattern (quiet NaN,
// +inf, -inf or +0, chosen by Mode) into every sample, declares its output not streaming as
// soon as a Mode value is taken, and lets the host put it to sleep.

#include "MpAudioPin.h"
#include "MpBase2.h"
#include "MpControlPin.h"
#include "SampleFill.h"
#include "qx/MpPinCodes.h"

#include <cstdint>

namespace qx {

// The identifier under which the host creates the plugin, at sub-type 0.
inline constexpr char16_t kNanfallIdentifier[] = u"QX Nanfall";
inline constexpr std::int32_t kNanfallSubType = 0;

// Mode values and the patterns they select; every other Mode value gives +0.
enum NanfallMode : std::int32_t { ModeNaN = 0, ModePlusInf = 1, ModeMinusInf = 2, ModeZero = 3 };
inline constexpr std::uint32_t kQuietNanPattern = 0x7FC00000u;
inline constexpr std::uint32_t kPlusInfPattern = 0x7F800000u;
inline constexpr std::uint32_t kMinusInfPattern = 0xFF800000u;
inline constexpr std::uint32_t kPlusZeroPattern = 0x00000000u;

// The pattern a Mode value selects.
std::uint32_t nanfallPattern(std::int32_t mode) noexcept;

class Nanfall final : public MpBase2 {
public:
    Nanfall();

    // The work routine: outputValue's pattern into n samples from blockPosition.
    void fillRoutine(std::int32_t sampleCount) noexcept;
#if defined(QX_WIDE_STORES)
    // The same routine with 32-byte stores, which onPinsChanged selects in its place on a
    // CPU that has them.
    __attribute__((target("avx"))) void wideFillRoutine(std::int32_t sampleCount) noexcept;
#endif

    // MpPluginBase
    void onPinsChanged() noexcept override;

private:
    ~Nanfall() override = default;

    MpControlPin<std::int32_t, PinDirectionIn, PinDatatypeEnum> modePin; // pin 0, "Mode"
    AudioOutPin outputPin;                                               // pin 1, "Output"
    // Held and copied as a float, which never changes its bits: no arithmetic touches it.
    float outputValue;
    // fillRoutine or its wide form, chosen once at construction for this CPU.
    ProcessRoutine fillForCpu;
};

// The creation function registered with the factory: a new Nanfall as its IMpPlugin2 view,
// holding one reference for the caller, with no host attached yet.
IMpUnknown* createNanfall();

} // namespace qx
