#pragma once
/// @file
/// Datatype codes of the framework's own control pins, beside the two that the contract
/// names (PinDatatypeAudio 5, PinDatatypeEnum 8, in qx/MpPinCodes.h). No host learns a
/// pin's datatype code: nothing in the contract reports it. What a host knows of a pin
/// comes from the module's description document, whose datatype attribute must name the
/// same kind ("float", "int", "bool"); see docs/writing-a-plugin.md. The codes start at 256,
/// well clear of the contract's, so that a code of ours is never mistaken for one of them.

#include <cstdint>

namespace qx {

/// A 32-bit float control value; the description writes datatype="float" without
/// rate="audio".
inline constexpr std::int32_t kPinDatatypeFloat = 256;
/// A 32-bit signed integer control value; datatype="int".
inline constexpr std::int32_t kPinDatatypeInt = 257;
/// A boolean control value, sent as a 32-bit integer, 0 for false and 1 for true;
/// datatype="bool".
inline constexpr std::int32_t kPinDatatypeBool = 258;

} // namespace qx
