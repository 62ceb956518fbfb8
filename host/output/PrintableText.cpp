/*
 * Text is walked one UTF-8 sequence at a time, with utf8SequenceAt giving the length and code
 * point at each offset. A sequence is copied through byte for byte unless its code point has to be
 * escaped. A length of zero marks a byte that starts no valid sequence; it is escaped alone and
 * decoding resumes at the next byte.
 */
#include "output/PrintableText.h"

#include "description/Utf8Sequence.h"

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

} // namespace

std::string printable(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        char32_t code = 0;
        const std::size_t length = utf8SequenceAt(
            reinterpret_cast<const unsigned char*>(text.data()), text.size(), at, code);
        if (length == 0) {
            // The cast keeps bytes from 0x80 up from being sign-extended where char is signed:
            // 0xFF has to show as \xFF.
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
