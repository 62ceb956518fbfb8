// The harness's guard pages: an access just outside the output buffer or just past a value
// ends the process, so a stray access by the module cannot pass unseen.

#include "ScriptMemory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

namespace qx::fuzz {
namespace {

// One static ScriptMemory serves all the tests, which check its borders from both sides: the death
// tests touch the first address outside a region, and the last test reads inside values of many
// sizes. EXPECT_DEATH runs its statement in a child process, so a fault there leaves the shared
// memory usable for the next check.
ScriptMemory& memory() {
    static ScriptMemory shared;
    return shared;
}

// Volatile, so that the compiler can't drop a read whose result is otherwise unused.
volatile float sink = 0.0F;

TEST(GuardedMemoryDeathTest, WritingPastTheOutputBufferFaults) {
    float* const end = memory().samples().data() + memory().samples().size();
    EXPECT_DEATH(*end = 1.0F, "");
}

TEST(GuardedMemoryDeathTest, WritingBeforeTheOutputBufferFaults) {
    float* const before = memory().samples().data() - 1;
    EXPECT_DEATH(*before = 1.0F, "");
}

TEST(GuardedMemoryDeathTest, ReadingPastAValueFaults) {
    constexpr std::int32_t kSize = 4;
    const std::uint8_t bytes[script::kValueBytes] = {1, 2, 3, 4, 5, 6, 7, 8};
    const auto* value =
        static_cast<const volatile std::uint8_t*>(memory().externalValue(kSize, bytes));
    EXPECT_EQ(value[0], 1);
    // Byte 3 must be readable and byte 4 must fault, so the value has to end exactly at the guard.
    EXPECT_EQ(value[kSize - 1], 4);
    EXPECT_DEATH(sink = value[kSize], "");
    // A value of size 0 has no readable byte, so even index 0 must fault.
    const auto* none = static_cast<const volatile std::uint8_t*>(memory().externalValue(0, bytes));
    EXPECT_DEATH(sink = none[0], "");
}

TEST(GuardedMemoryTest, AnyValueSizeIsBackedToItsLastByte) {
    const std::uint8_t bytes[script::kValueBytes] = {9, 8, 7, 6, 5, 4, 3, 2};
    // The sizes step over 8 bytes and over 65536, then go to the largest a std::int32_t can hold.
    for (const std::int32_t size : {1, 8, 9, 1 << 16, (1 << 16) + 1, INT32_MAX}) {
        const auto* value = static_cast<const std::uint8_t*>(memory().externalValue(size, bytes));
        sink = static_cast<float>(value[0] + value[size - 1]);
        if (size <= (1 << 16)) {
            // Compares no more than both sides hold: one byte for size 1, the whole array for size
            // 9. Above 65536 only access is checked, not content.
            EXPECT_EQ(std::memcmp(value, bytes, std::min<std::size_t>(size, sizeof bytes)), 0);
        }
    }
}

} // namespace
} // namespace qx::fuzz
