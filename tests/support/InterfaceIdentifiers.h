#pragma once
// The interface identifiers as a host has them: 16 bytes each, in memory order, written out
// here from their text forms rather than taken from the framework's headers, so that a wrong
// byte there fails the tests that load the module instead of agreeing with itself. Only the
// framework's type is used, to hand them to its interfaces.

#include "qx/MpGuid.h"

#include <array>
#include <cstdint>
#include <cstring>

namespace qx::test::iid {

// The bytes in the framework's type.
inline MpGuid fromBytes(const std::array<std::uint8_t, sizeof(MpGuid)>& bytes) noexcept {
    MpGuid iid{};
    std::memcpy(&iid, bytes.data(), sizeof iid);
    return iid;
}

// All 16 bytes equal, compared here rather than by the framework's comparison.
inline bool same(const MpGuid& a, const MpGuid& b) noexcept {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// {00000000-0000-C000-0000-000000000046}
inline const MpGuid kUnknown = fromBytes({0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xC0, 0x00,
                                          0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46});
// {00000000-0000-0000-C000-000000000046}, which is not kUnknown and is refused.
inline const MpGuid kComIdentity = fromBytes({0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xC0,
                                              0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46});
// {2B0DFC7E-A539-49CD-B72D-32FF9DF0D9E4}
inline const MpGuid kPlugin = fromBytes({0x7E, 0xFC, 0x0D, 0x2B, 0x39, 0xA5, 0xCD, 0x49, 0xB7, 0x2D,
                                         0x32, 0xFF, 0x9D, 0xF0, 0xD9, 0xE4});
// {1E07E3E8-8118-457F-A63C-D4F282A0F519}
inline const MpGuid kPlugin2 = fromBytes({0xE8, 0xE3, 0x07, 0x1E, 0x18, 0x81, 0x7F, 0x45, 0xA6,
                                          0x3C, 0xD4, 0xF2, 0x82, 0xA0, 0xF5, 0x19});
// {0B471002-5627-4D46-984E-C0DC79D0AD35}
inline const MpGuid kLegacyInitialization =
    fromBytes({0x02, 0x10, 0x47, 0x0B, 0x27, 0x56, 0x46, 0x4D, 0x98, 0x4E, 0xC0, 0xDC, 0x79, 0xD0,
               0xAD, 0x35});
// {91C3D2EE-C701-4F35-91A6-094DC7E05976}
inline const MpGuid kFactoryA = fromBytes({0xEE, 0xD2, 0xC3, 0x91, 0x01, 0xC7, 0x35, 0x4F, 0x91,
                                           0xA6, 0x09, 0x4D, 0xC7, 0xE0, 0x59, 0x76});
// {9A7904B7-7F7F-4D61-B558-C1A6695BB638}
inline const MpGuid kFactoryB = fromBytes({0xB7, 0x04, 0x79, 0x9A, 0x7F, 0x7F, 0x61, 0x4D, 0xB5,
                                           0x58, 0xC1, 0xA6, 0x69, 0x5B, 0xB6, 0x38});
// {4F1B532F-3C46-4927-A498-614867425BE7}
inline const MpGuid kHostServices = fromBytes({0x2F, 0x53, 0x1B, 0x4F, 0x46, 0x3C, 0x27, 0x49, 0xA4,
                                               0x98, 0x61, 0x48, 0x67, 0x42, 0x5B, 0xE7});
// {87CCD426-71D7-414E-A9A6-5ADCA81C7420}
inline const MpGuid kHostAux = fromBytes({0x26, 0xD4, 0xCC, 0x87, 0xD7, 0x71, 0x4E, 0x41, 0xA9,
                                          0xA6, 0x5A, 0xDC, 0xA8, 0x1C, 0x74, 0x20});

} // namespace qx::test::iid
