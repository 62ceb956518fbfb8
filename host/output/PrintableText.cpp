#include "output/PrintableText.h"

#include <cstdint>
#include <cstdio>

namespace qxhost {

namespace {

constexpr char32_t kFirstPrintable = 0x20;
constexpr char32_t kDelete = 0x7F;
constexpr char32_t kLastC1 = 0x9F;
constexpr char32_t kLineSeparator = 0x2028;
constexpr char32_t kParagraphSeparator = 0x2029;
constexpr char32_t kFirstBidiEmbedding = 0x202A;
constexpr char32_t kLastBidiEmbedding = 0x202E;
constexpr char32_t kFirstBidiIsolate = 0x2066;
constexpr char32_t kLastBidiIsolate = 0x2069;
constexpr char32_t kLargestCodePoint = 0x10FFFF;
constexpr char32_t kFirstSurrogate = 0xD800;
constexpr char32_t kLastSurrogate = 0xDFFF;

bool mustEscape(char32_t c) {
    return c < kFirstPrintable || (c >= kDelete && c <= kLastC1) || c == kLineSeparator ||
           c == kParagraphSeparator || (c >= kFirstBidiEmbedding && c <= kLastBidiEmbedding) ||
           (c >= kFirstBidiIsolate && c <= kLastBidiIsolate);
}

std::string escapeOf(char32_t c) {
    switch (c) {
    case U'\n':
        return "\\n";
    case U'\r':
        return "\\r";
    case U'\t':
        return "\\t";
    default:
        break;
    }
    char text[16];
    if (c <= 0xFF) {
        std::snprintf(text, sizeof text, "\\x%02X", static_cast<unsigned>(c));
    } else {
        std::snprintf(text, sizeof text, "\\u%04X", static_cast<unsigned>(c));
    }
    return text;
}

// The length of the well-formed UTF-8 sequence at text[at] and its code point; 0 when none.
std::size_t sequenceAt(std::string_view text, std::size_t at, char32_t& code) {
    const auto lead = static_cast<unsigned char>(text[at]);
    std::size_t length = 0;
    char32_t least = 0;
    if (lead < 0x80) {
        code = lead;
        return 1;
    }
    if ((lead & 0xE0U) == 0xC0U) {
        length = 2;
        code = lead & 0x1FU;
        least = 0x80;
    } else if ((lead & 0xF0U) == 0xE0U) {
        length = 3;
        code = lead & 0x0FU;
        least = 0x800;
    } else if ((lead & 0xF8U) == 0xF0U) {
        length = 4;
        code = lead & 0x07U;
        least = 0x10000;
    } else {
        return 0;
    }
    if (at + length > text.size()) {
        return 0;
    }
    for (std::size_t i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(text[at + i]);
        if ((next & 0xC0U) != 0x80U) {
            return 0;
        }
        code = (code << 6U) | (next & 0x3FU);
    }
    if (code < least || code > kLargestCodePoint ||
        (code >= kFirstSurrogate && code <= kLastSurrogate)) {
        return 0;
    }
    return length;
}

} // namespace

std::string printable(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        char32_t code = 0;
        const std::size_t length = sequenceAt(text, at, code);
        if (length == 0) {
            out += escapeOf(static_cast<unsigned char>(text[at]));
            ++at;
            continue;
        }
        if (mustEscape(code)) {
            out += escapeOf(code);
        } else {
            out.append(text.substr(at, length));
        }
        at += length;
    }
    return out;
}

} // namespace qxhost
