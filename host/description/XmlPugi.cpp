// parseXml with pugixml.

#include "description/Xml.h"

#include <pugixml.hpp>

namespace qxhost {

namespace {

XmlElement convert(const pugi::xml_node& node) {
    XmlElement element;
    element.name = node.name();
    for (const pugi::xml_attribute& attribute : node.attributes()) {
        element.attributes.emplace_back(attribute.name(), attribute.value());
    }
    for (const pugi::xml_node& child : node.children()) {
        if (child.type() == pugi::node_element) {
            element.children.push_back(convert(child));
        }
    }
    return element;
}

} // namespace

std::optional<XmlElement> parseXml(std::span<const std::uint8_t> document, std::string& error) {
    pugi::xml_document parsed;
    const pugi::xml_parse_result result =
        parsed.load_buffer(document.data(), document.size(),
                           pugi::parse_default | pugi::parse_declaration, pugi::encoding_utf8);
    if (!result) {
        error = std::string(result.description()) + " at byte " + std::to_string(result.offset);
        return std::nullopt;
    }
    const pugi::xml_node root = parsed.document_element();
    if (root.empty()) {
        error = "the document has no root element";
        return std::nullopt;
    }
    return convert(root);
}

} // namespace qxhost
