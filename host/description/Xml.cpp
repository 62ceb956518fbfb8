// The parser-independent part of the XML tree.

#include "description/Xml.h"

namespace qxhost {

std::optional<std::string> XmlElement::attribute(const std::string& key) const {
    for (const auto& [attributeName, value] : attributes) {
        if (attributeName == key) {
            return value;
        }
    }
    return std::nullopt;
}

} // namespace qxhost
