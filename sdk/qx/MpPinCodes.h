#pragma once
/// @file
/// Pin direction and datatype codes shared by host and module.

#include <cstdint>

namespace qx {

inline constexpr std::int32_t PinDirectionIn = 0;   ///< the host sends the pin values
inline constexpr std::int32_t PinDirectionOut = 1;  ///< the plugin produces the pin
inline constexpr std::int32_t PinDatatypeAudio = 5; ///< a block of 32-bit float samples
inline constexpr std::int32_t PinDatatypeEnum = 8;  ///< an enumerated value as a 32-bit int

} // namespace qx
