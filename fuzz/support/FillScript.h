#pragma once
// Runs one input against the store loops behind Nanfall's fill: runs of any length from -8 to
// nearly the longest block, at any alignment, starting right after a guard page or ending
// right before one, with any 32-bit pattern, through the 16-byte loop and, where the CPU has
// them, the 32-byte one. On a CPU with 32-byte stores the plugin itself only takes the wide
// loop, so this is where the narrow one is searched.
//
//   script := fill*   (at most 8)
//   fill   := u8 bit 0: the run ends at the guard page, bit 1: the wide loop
//             u8 skew (modulo 16 samples) | u16 count code | u32 pattern bits

#include "BlockInvariants.h"
#include "ScriptMemory.h"

#include <cstdint>
#include <span>

namespace qx::fuzz {

Violation runFillScript(ScriptMemory& memory, std::span<const std::uint8_t> input);

} // namespace qx::fuzz
