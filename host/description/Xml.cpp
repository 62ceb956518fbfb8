// The parser-independent part of the XML tree and of reading a document.

#include "description/Xml.h"

#include <vector>

namespace qxhost {

std::optional<std::string> XmlElement::attribute(const std::string& key) const {
    for (const auto& [attributeName, value] : attributes) {
        if (attributeName == key) {
            return value;
        }
    }
    return std::nullopt;
}

namespace {

// One reading whatever the parser: a repeated attribute is refused, and a tab, line feed or
// carriage return in an attribute's value, typed or written as a character reference, is a
// space (parsers differ on the references). Walks the tree without recursion.
bool settleAttributes(XmlElement& root, std::string& error) {
    std::vector<XmlElement*> pending{&root};
    while (!pending.empty()) {
        XmlElement* element = pending.back();
        pending.pop_back();
        for (std::size_t i = 0; i < element->attributes.size(); ++i) {
            auto& [key, value] = element->attributes[i];
            for (std::size_t earlier = 0; earlier < i; ++earlier) {
                if (element->attributes[earlier].first == key) {
                    error = "element <" + element->name + "> repeats the attribute " + key;
                    return false;
                }
            }
            for (char& c : value) {
                c = c == '\t' || c == '\n' || c == '\r' ? ' ' : c;
            }
        }
        for (XmlElement& child : element->children) {
            pending.push_back(&child);
        }
    }
    return true;
}

} // namespace

std::optional<XmlElement> parseXml(std::span<const std::uint8_t> document, std::string& error) {
    const auto encoding = checkDocumentEncoding(document, error);
    if (!encoding) {
        return std::nullopt;
    }
    auto root = parseXmlDocument(document, *encoding, error);
    if (root && !settleAttributes(*root, error)) {
        return std::nullopt;
    }
    return root;
}

std::string tooDeepError() {
    return "elements are nested more than " + std::to_string(kDeepestNesting) + " levels deep";
}

} // namespace qxhost
