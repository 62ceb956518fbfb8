#pragma once
// The one rule for the encoding of a description, on every platform: UTF-8 (with or without a
// byte-order mark), or UTF-16 with a byte-order mark, well-formed throughout and without NUL
// characters; an encoding declaration, when there is one, must name the encoding the bytes are
// in. Anything else is refused, with the reason, before a parser sees the document.

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace qxhost {

enum class DocumentEncoding { Utf8, Utf16LittleEndian, Utf16BigEndian };

std::optional<DocumentEncoding> checkDocumentEncoding(std::span<const std::uint8_t> document,
                                                      std::string& error);

} // namespace qxhost
