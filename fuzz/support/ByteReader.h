#pragma once
// Reads a fuzzer's input as a little-endian byte stream. Once the input is spent every read
// answers zero, so any input, however short, decodes to a complete script.

#include <cstddef>
#include <cstdint>

namespace qx::fuzz {

class ByteReader {
public:
    ByteReader(const std::uint8_t* data, std::size_t size) noexcept : next(data), left(size) {}

    bool empty() const noexcept { return left == 0; }

    std::uint8_t byte() noexcept {
        if (left == 0) {
            return 0;
        }
        --left;
        return *next++;
    }
    std::uint16_t u16() noexcept {
        const auto low = byte();
        return static_cast<std::uint16_t>(low | (byte() << 8U));
    }
    std::uint32_t u32() noexcept {
        const std::uint32_t low = u16();
        return low | (static_cast<std::uint32_t>(u16()) << 16U);
    }
    std::int32_t i32() noexcept { return static_cast<std::int32_t>(u32()); }
    void bytes(std::uint8_t* out, std::size_t count) noexcept {
        for (std::size_t i = 0; i < count; ++i) {
            out[i] = byte();
        }
    }

private:
    const std::uint8_t* next;
    std::size_t left;
};

} // namespace qx::fuzz
