#pragma once
// The host-owned memory a script runs in, mapped once per process: the output buffer for the
// longest block, between guard pages; the memory that value bytes behind externalData live
// in, ending at a guard page; and room for text the module writes, between guard pages.

#include "GuardedRegion.h"
#include "ProcessingScriptFormat.h"

#include <cstddef>
#include <cstdint>
#include <span>

namespace qx::fuzz {

class ScriptMemory {
public:
    ScriptMemory();

    // kMaxBlockLength samples: the buffer starts right after a guard page and ends right
    // before one.
    std::span<float> samples() const noexcept;

    // size value bytes that end exactly at the guard page, the first of them set from
    // valueBytes. Any size a record can carry is backed; size 0 or less gives the guard
    // page itself, where no byte may be read.
    const void* externalValue(std::int32_t size,
                              const std::uint8_t (&valueBytes)[script::kValueBytes]) noexcept;

    // UTF-16 units for text the module writes, starting after a guard page and ending
    // right before one.
    std::span<char16_t> textUnits() const noexcept;

private:
    // Value bytes are written only this close to the end, so the pages of the large region
    // stay untouched (they read as zeros) and take no memory.
    static constexpr std::size_t kWrittenValueSpan = std::size_t{1} << 16U;

    GuardedRegion sampleRegion;
    GuardedRegion valueRegion;
    GuardedRegion textRegion;
};

} // namespace qx::fuzz
