#pragma once
// Identifiers cross the boundary as zero-terminated UTF-16; the tool works in UTF-8.

#include <cstddef>
#include <string>

namespace qxhost {

std::u16string toUtf16(const std::string& utf8);
// Converts the units up to the first zero unit, or up to capacity units when there is none.
std::string fromUtf16(const char16_t* units, std::size_t capacity);

} // namespace qxhost
