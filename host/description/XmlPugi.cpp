// parseXmlDocument with pugixml. pugixml is lenient where XML is not: it keeps several root
// elements and passes over text outside the root, so those are refused here, as the Windows
// parser refuses them (a repeated attribute is refused for both parsers in Xml.cpp).

#include "description/Xml.h"

#include <pugixml.hpp>

#include <utility>

namespace qxhost {

namespace {

constexpr unsigned char kFirstPrintable = 0x20;

pugi::xml_encoding pugiEncoding(DocumentEncoding encoding) {
    switch (encoding) {
    case DocumentEncoding::Utf16LittleEndian:
        return pugi::encoding_utf16_le;
    case DocumentEncoding::Utf16BigEndian:
        return pugi::encoding_utf16_be;
    case DocumentEncoding::Utf8:
        break;
    }
    return pugi::encoding_utf8;
}

// False when text, as character references may have made it, holds a control character
// that XML does not allow.
bool allowedText(const char* text, const std::string& where, std::string& error) {
    for (const char* c = text; *c != '\0'; ++c) {
        const auto byte = static_cast<unsigned char>(*c);
        if (byte < kFirstPrintable && byte != '\t' && byte != '\n' && byte != '\r') {
            error = where + " holds the control character " + std::to_string(byte) +
                    ", which XML does not allow";
            return false;
        }
    }
    return true;
}

// The element's name and attributes, without its children.
bool copyElement(const pugi::xml_node& node, XmlElement& element, std::string& error) {
    element.name = node.name();
    for (const pugi::xml_attribute& attribute : node.attributes()) {
        if (!allowedText(attribute.value(),
                         "attribute " + std::string(attribute.name()) + " of <" + element.name +
                             ">",
                         error)) {
            return false;
        }
        element.attributes.emplace_back(attribute.name(), attribute.value());
    }
    return true;
}

// The element tree under root, built with a stack of the elements still being filled.
std::optional<XmlElement> convert(const pugi::xml_node& root, std::string& error) {
    XmlElement tree;
    if (!copyElement(root, tree, error)) {
        return std::nullopt;
    }
    // Each entry: the element being filled and the next of its source's children to visit.
    // Children go only into the innermost element, so the pointers to the outer ones hold.
    std::vector<std::pair<XmlElement*, pugi::xml_node>> open{{&tree, root.first_child()}};
    while (!open.empty()) {
        auto& [element, next] = open.back();
        while (next && next.type() != pugi::node_element) {
            if (!allowedText(next.value(), "the text in <" + element->name + ">", error)) {
                return std::nullopt;
            }
            next = next.next_sibling();
        }
        if (!next) {
            open.pop_back();
            continue;
        }
        const pugi::xml_node source = next;
        next = next.next_sibling();
        if (open.size() >= kDeepestNesting) {
            error = tooDeepError();
            return std::nullopt;
        }
        XmlElement& child = element->children.emplace_back();
        if (!copyElement(source, child, error)) {
            return std::nullopt;
        }
        open.emplace_back(&child, source.first_child());
    }
    return tree;
}

std::string offsetText(std::ptrdiff_t offset) {
    return " at byte " + std::to_string(offset);
}

} // namespace

std::optional<XmlElement> parseXmlDocument(std::span<const std::uint8_t> document,
                                           DocumentEncoding encoding, std::string& error) {
    pugi::xml_document parsed;
    // As a fragment, so that text outside the root is kept and can be refused.
    const unsigned options =
        pugi::parse_default | pugi::parse_declaration | pugi::parse_doctype | pugi::parse_fragment;
    const pugi::xml_parse_result result =
        parsed.load_buffer(document.data(), document.size(), options, pugiEncoding(encoding));
    if (!result) {
        error = std::string(result.description()) + offsetText(result.offset);
        return std::nullopt;
    }
    pugi::xml_node root;
    bool first = true;
    for (const pugi::xml_node& node : parsed.children()) {
        switch (node.type()) {
        case pugi::node_element:
            if (root) {
                error = "the document has a second root element <" + std::string(node.name()) + ">";
                return std::nullopt;
            }
            root = node;
            break;
        case pugi::node_declaration:
            if (!first) {
                error = "the XML declaration is not at the start of the document";
                return std::nullopt;
            }
            break;
        case pugi::node_doctype:
            error = "the document has a document type declaration";
            return std::nullopt;
        case pugi::node_pcdata:
        case pugi::node_cdata:
            error = std::string("the document has text ") + (root ? "after" : "before") +
                    " its root element";
            return std::nullopt;
        default:
            break;
        }
        first = false;
    }
    if (!root) {
        error = "the document has no root element";
        return std::nullopt;
    }
    return convert(root, error);
}

} // namespace qxhost
