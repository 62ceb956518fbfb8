// The parser-independent part of the XML tree and of reading a document.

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

std::optional<XmlElement> parseXml(std::span<const std::uint8_t> document, std::string& error) {
    const auto encoding = checkDocumentEncoding(document, error);
    if (!encoding) {
        return std::nullopt;
    }
    return parseXmlDocument(document, *encoding, error);
}

std::string tooDeepError() {
    return "elements are nested more than " + std::to_string(kDeepestNesting) + " levels deep";
}

} // namespace qxhost
