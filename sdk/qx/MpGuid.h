#pragma once
/// @file
/// 16-byte interface identifiers in the standard memory layout: a 32-bit field, two 16-bit
/// fields (little-endian on every platform the module is built for), then eight single bytes.

#include <cstddef>
#include <cstdint>

namespace qx {

/// An interface identifier, 16 bytes in the standard layout.
struct MpGuid {
    std::uint32_t data1;
    std::uint16_t data2;
    std::uint16_t data3;
    std::uint8_t data4[8];
};

static_assert(sizeof(MpGuid) == 16);
static_assert(offsetof(MpGuid, data2) == 4);
static_assert(offsetof(MpGuid, data3) == 6);
static_assert(offsetof(MpGuid, data4) == 8);

/// An identifier matches only when all 16 bytes are equal.
constexpr bool operator==(const MpGuid& a, const MpGuid& b) noexcept {
    if (a.data1 != b.data1 || a.data2 != b.data2 || a.data3 != b.data3) {
        return false;
    }
    for (std::size_t i = 0; i < sizeof a.data4; ++i) {
        if (a.data4[i] != b.data4[i]) {
            return false;
        }
    }
    return true;
}

/// {00000000-0000-C000-0000-000000000046}: note the 0xC000 in the second 16-bit field. The COM
/// identity {00000000-0000-0000-C000-000000000046} is a different identifier and is refused.
inline constexpr MpGuid kIidUnknown = {0x00000000, 0x0000, 0xC000, {0, 0, 0, 0, 0, 0, 0, 0x46}};
/// {2B0DFC7E-A539-49CD-B72D-32FF9DF0D9E4}
inline constexpr MpGuid kIidPlugin = {
    0x2B0DFC7E, 0xA539, 0x49CD, {0xB7, 0x2D, 0x32, 0xFF, 0x9D, 0xF0, 0xD9, 0xE4}};
/// {1E07E3E8-8118-457F-A63C-D4F282A0F519}
inline constexpr MpGuid kIidPlugin2 = {
    0x1E07E3E8, 0x8118, 0x457F, {0xA6, 0x3C, 0xD4, 0xF2, 0x82, 0xA0, 0xF5, 0x19}};
/// {0B471002-5627-4D46-984E-C0DC79D0AD35}
inline constexpr MpGuid kIidLegacyInitialization = {
    0x0B471002, 0x5627, 0x4D46, {0x98, 0x4E, 0xC0, 0xDC, 0x79, 0xD0, 0xAD, 0x35}};
/// {91C3D2EE-C701-4F35-91A6-094DC7E05976}: names qx::IMpFactory.
inline constexpr MpGuid kIidFactoryA = {
    0x91C3D2EE, 0xC701, 0x4F35, {0x91, 0xA6, 0x09, 0x4D, 0xC7, 0xE0, 0x59, 0x76}};
/// {9A7904B7-7F7F-4D61-B558-C1A6695BB638}: names qx::IMpFactory2.
inline constexpr MpGuid kIidFactoryB = {
    0x9A7904B7, 0x7F7F, 0x4D61, {0xB5, 0x58, 0xC1, 0xA6, 0x69, 0x5B, 0xB6, 0x38}};
/// {4F1B532F-3C46-4927-A498-614867425BE7}: the host's IMpHostServices.
inline constexpr MpGuid kIidHostServices = {
    0x4F1B532F, 0x3C46, 0x4927, {0xA4, 0x98, 0x61, 0x48, 0x67, 0x42, 0x5B, 0xE7}};
/// {87CCD426-71D7-414E-A9A6-5ADCA81C7420}: the host's IMpHostAux.
inline constexpr MpGuid kIidHostAux = {
    0x87CCD426, 0x71D7, 0x414E, {0xA9, 0xA6, 0x5A, 0xDC, 0xA8, 0x1C, 0x74, 0x20}};
/// {F58B4FA5-D225-4C4A-B27F-CBF38ED48FF6}: the host's IMpHostTiming, which a plugin asks for
/// only when it wants the sample rate (MpProcessorBase does); a host may not offer it.
inline constexpr MpGuid kIidHostTiming = {
    0xF58B4FA5, 0xD225, 0x4C4A, {0xB2, 0x7F, 0xCB, 0xF3, 0x8E, 0xD4, 0x8F, 0xF6}};

} // namespace qx
