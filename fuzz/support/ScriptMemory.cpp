/*
 * Sizes three guarded regions once, in the constructor, so that the accessors are plain pointer
 * arithmetic on them and only externalValue writes.
 */
#include "ScriptMemory.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace qx::fuzz {

namespace {

constexpr std::size_t kSampleBytes = sizeof(float) * script::kMaxBlockLength;
// Every non-negative int32 size fits: 2^31 bytes.
constexpr std::size_t kValueRegionBytes =
    static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()) + 1;

} // namespace

ScriptMemory::ScriptMemory()
    : sampleRegion(kSampleBytes), valueRegion(kValueRegionBytes, /*reserveOnly=*/true),
      textRegion(GuardedRegion::pageSize()) {}

std::span<float> ScriptMemory::samples() const noexcept {
    return {reinterpret_cast<float*>(sampleRegion.begin()),
            static_cast<std::size_t>(script::kMaxBlockLength)};
}

std::span<char16_t> ScriptMemory::textUnits() const noexcept {
    return {reinterpret_cast<char16_t*>(textRegion.begin()), textRegion.size() / sizeof(char16_t)};
}

const void*
ScriptMemory::externalValue(std::int32_t size,
                            const std::uint8_t (&valueBytes)[script::kValueBytes]) noexcept {
    // Leaves before the cast below, where a negative size would turn into a huge length and put
    // first far outside the region.
    if (size <= 0) {
        return valueRegion.end();
    }
    const auto length = static_cast<std::size_t>(size);
    std::byte* const first = valueRegion.end() - length;
    if (length <= kWrittenValueSpan) {
        // The smaller length wins: with size 1 a single byte is copied, so the write stops at the
        // guard page.
        std::memcpy(first, valueBytes, std::min<std::size_t>(length, script::kValueBytes));
    }
    return first;
}

} // namespace qx::fuzz
