#pragma once
/// @file
/// Result codes: every operation of the contract that reports an outcome returns one of these
/// as a 32-bit signed integer.

#include <cstdint>

namespace qx {

using MpResult = std::int32_t;

inline constexpr MpResult ResultOk = 0;           ///< the operation succeeded
inline constexpr MpResult ResultFail = -1;        ///< creation threw, or setBuffer named no pin
inline constexpr MpResult ResultUnavailable = -2; ///< identifier not offered, or nothing registered

} // namespace qx
