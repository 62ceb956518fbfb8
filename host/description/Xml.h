#pragma once
// A parsed XML document as a plain tree, so that what the host makes of a description does not
// depend on the parser that read it. Each platform provides parseXml with its own parser.

#include "description/DocumentEncoding.h"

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

// The deepest nesting of elements a description may have; deeper documents are refused.
inline constexpr std::size_t kDeepestNesting = 64;

// The document's root element, or nothing with the reason in error. The encoding rule
// (DocumentEncoding.h) is applied first; then the document must be well-formed XML with one
// root element, nothing but comments, processing instructions and white space around it, no
// document type declaration, and no element nested deeper than kDeepestNesting.
std::optional<XmlElement> parseXml(std::span<const std::uint8_t> document, std::string& error);

// The platform's parser, given a document that keeps the encoding rule. Builds the tree
// without recursion.
std::optional<XmlElement> parseXmlDocument(std::span<const std::uint8_t> document,
                                           DocumentEncoding encoding, std::string& error);

// What the parsers say when the nesting is too deep.
std::string tooDeepError();

} // namespace qxhost
