#pragma once
// A parsed XML document as a plain tree, so that what the host makes of a description does not
// depend on the parser that read it. Each platform provides parseXml with its own parser.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace qxhost {

struct XmlElement {
    std::string name;
    std::vector<std::pair<std::string, std::string>> attributes; // in document order, UTF-8
    std::vector<XmlElement> children;                            // elements only

    // The attribute's value, or nothing when the element has no such attribute.
    std::optional<std::string> attribute(const std::string& key) const;
};

// The document's root element, or nothing with the parser's reason in error.
std::optional<XmlElement> parseXml(std::span<const std::uint8_t> document, std::string& error);

} // namespace qxhost
