#pragma once
// One well-formed UTF-8 sequence, strictly: no overlong forms, no surrogates, nothing past
// U+10FFFF. Shared by the encoding rule for descriptions and the escaping of module text.

#include <cstddef>

namespace qxhost {

// The length of the well-formed sequence at bytes[at] (of size bytes), with its code point in
// code; 0 when the bytes there are not one.
std::size_t utf8SequenceAt(const unsigned char* bytes, std::size_t size, std::size_t at,
                           char32_t& code);

} // namespace qxhost
