#pragma once
// The rule the description harness holds every printed text to: no byte a terminal acts on.

#include <string_view>

namespace qx::fuzz {

// False when text holds a C0 control character, DEL, or a C1 control character in UTF-8
// (U+0080 to U+009F, which some terminals take as the start of an escape sequence).
inline bool terminalSafe(std::string_view text) {
    constexpr unsigned char kFirstPrintable = 0x20;
    constexpr unsigned char kDelete = 0x7F;
    constexpr unsigned char kC1Lead = 0xC2;
    constexpr unsigned char kLastC1Second = 0x9F;
    constexpr unsigned char kFirstContinuation = 0x80;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte < kFirstPrintable || byte == kDelete) {
            return false;
        }
        if (byte == kC1Lead && i + 1 < text.size()) {
            const auto next = static_cast<unsigned char>(text[i + 1]);
            if (next >= kFirstContinuation && next <= kLastC1Second) {
                return false;
            }
        }
    }
    return true;
}

} // namespace qx::fuzz
