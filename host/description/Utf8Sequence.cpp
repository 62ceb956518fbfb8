/*
 * Decodes and checks one UTF-8 sequence: the lead byte gives the length, continuation bytes add
 * six bits each, and the finished value is tested last.
 */
#include "description/Utf8Sequence.h"

namespace qxhost {

namespace {

constexpr char32_t kLargestCodePoint = 0x10FFFF;
constexpr char32_t kFirstSurrogate = 0xD800;
constexpr char32_t kLastSurrogate = 0xDFFF;
constexpr unsigned kBitsPerContinuation = 6;

} // namespace

std::size_t utf8SequenceAt(const unsigned char* bytes, std::size_t size, std::size_t at,
                           char32_t& code) {
    const unsigned char lead = bytes[at];
    std::size_t length = 0;
    char32_t least = 0;
    if (lead < 0x80U) {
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
    // at must be below size, or this subtraction would wrap and the lead byte would already lie
    // outside the buffer.
    if (length > size - at) {
        return 0;
    }
    for (std::size_t i = 1; i < length; ++i) {
        const unsigned char next = bytes[at + i];
        if ((next & 0xC0U) != 0x80U) {
            return 0;
        }
        code = (code << kBitsPerContinuation) | (next & 0x3FU);
    }
    // The least value refuses overlong forms: C1 81 decodes to 0x41, below 0x80. code is already
    // overwritten here, so callers may use it only after a nonzero return.
    if (code < least || code > kLargestCodePoint ||
        (code >= kFirstSurrogate && code <= kLastSurrogate)) {
        return 0;
    }
    return length;
}

} // namespace qxhost
