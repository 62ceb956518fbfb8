// UTF-8 to UTF-16 and back. Malformed input turns into U+FFFD rather than failing: the texts
// are for display and for building identifiers that the module is asked for.

#include "description/Utf16.h"

#include "description/Utf8Sequence.h"

#include <cstdint>

namespace qxhost {

namespace {

constexpr char32_t kReplacement = 0xFFFD;
constexpr char32_t kSurrogateFirst = 0xD800;
constexpr char32_t kSurrogateLast = 0xDFFF;
constexpr char32_t kLowSurrogateFirst = 0xDC00;
constexpr char32_t kSupplementaryFirst = 0x10000;
constexpr unsigned kTenBits = 10;
constexpr char32_t kTenBitMask = 0x3FF;

// Expects a code point that is not a surrogate; fromUtf16 replaces unpaired ones before calling.
// The lead byte tells the length and each later byte carries six bits: 0x20AC becomes E2 82 AC.
void appendUtf8(std::string& out, char32_t code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < kSupplementaryFirst) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

} // namespace

std::u16string toUtf16(const std::string& utf8) {
    std::u16string out;
    const auto* const bytes = reinterpret_cast<const unsigned char*>(utf8.data());
    std::size_t i = 0;
    while (i < utf8.size()) {
        char32_t code = 0;
        const std::size_t length = utf8SequenceAt(bytes, utf8.size(), i, code);
        if (length == 0) {
            // Skips one byte rather than a guessed length, so that a valid character right after
            // the fault is still found. A cut-off E2 82 therefore gives two replacement
            // characters.
            out += static_cast<char16_t>(kReplacement);
            ++i;
            continue;
        }
        i += length;
        if (code >= kSupplementaryFirst) {
            // The offset has twenty bits, split in two halves: 0x1F600 leaves 0xF600, which gives
            // D83D and DE00.
            code -= kSupplementaryFirst;
            out += static_cast<char16_t>(kSurrogateFirst + (code >> kTenBits));
            out += static_cast<char16_t>(kLowSurrogateFirst + (code & kTenBitMask));
        } else {
            out += static_cast<char16_t>(code);
        }
    }
    return out;
}

std::string fromUtf16(const char16_t* units, std::size_t capacity) {
    std::string out;
    // The capacity is tested before the unit is read, so a buffer without a terminator is not
    // overrun.
    for (std::size_t i = 0; i < capacity && units[i] != 0; ++i) {
        char32_t code = units[i];
        const bool high = code >= kSurrogateFirst && code < kLowSurrogateFirst;
        const bool low = code >= kLowSurrogateFirst && code <= kSurrogateLast;
        // A high surrogate in the last unit has no partner within the capacity, so it falls
        // through to the replacement.
        if (high && i + 1 < capacity && units[i + 1] >= kLowSurrogateFirst &&
            units[i + 1] <= kSurrogateLast) {
            code = kSupplementaryFirst + ((code - kSurrogateFirst) << kTenBits) +
                   (units[i + 1] - kLowSurrogateFirst);
            // The low half is used up here; without this step the next round would see it as
            // unpaired.
            ++i;
        } else if (high || low) {
            code = kReplacement;
        }
        appendUtf8(out, code);
    }
    return out;
}

} // namespace qxhost
