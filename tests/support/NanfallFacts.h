#pragma once
// What a host knows of the built Diagnostic.qxd from outside: its export, the plugin's
// identifier and pins, the mode table's patterns and the build information. Shared by every
// test that loads the module, so each states these facts once.

#include "qx/MpResult.h"

#include <array>
#include <cstdint>
#include <string_view>

namespace qx::test {

using GetFactoryFn = MpResult (*)(void** out);
inline constexpr char kGetFactoryName[] = "MP_GetFactory";
inline constexpr char16_t kNanfallId[] = u"QX Nanfall";
inline constexpr std::int32_t kNanfallSubType = 0;

inline constexpr std::int32_t kModePin = 0;
inline constexpr std::int32_t kOutputPin = 1;

// Mode values and the 32-bit patterns of the mode table.
inline constexpr std::int32_t kModeNaN = 0;
inline constexpr std::int32_t kModePlusInf = 1;
inline constexpr std::int32_t kModeMinusInf = 2;
inline constexpr std::int32_t kModeZero = 3;
inline constexpr std::uint32_t kQuietNan = 0x7FC00000u;
inline constexpr std::uint32_t kPlusInf = 0x7F800000u;
inline constexpr std::uint32_t kMinusInf = 0xFF800000u;
inline constexpr std::uint32_t kPlusZero = 0x00000000u;
// The pattern of each Mode value from kModeNaN to kModeZero, by value.
inline constexpr std::array<std::uint32_t, 4> kModePatterns = {kQuietNan, kPlusInf, kMinusInf,
                                                               kPlusZero};

// What reportBuildInfo hands out, and the units its text needs with the zero unit.
inline constexpr std::int32_t kRevision = 30800;
inline constexpr std::u16string_view kBuildText = u"MS Compiler V1938 (Release)";
inline constexpr std::int32_t kBuildTextCapacity = 28;

} // namespace qx::test
