// parseXmlDocument with XmlLite, the XML reader that is part of Windows. xmllite.dll is loaded from
// the system directory at run time, so the tool needs no import library for it and a planted copy
// beside the tool is never used.

#include "description/Xml.h"
#include "platform/OwnedLibrary.h"
#include "platform/WindowsText.h"

#include <windows.h>
#include <xmllite.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

namespace qxhost {

namespace {

using CreateXmlReaderFn = HRESULT(WINAPI*)(REFIID, void**, IMalloc*);

CreateXmlReaderFn createReaderOf(const platform::OwnedLibrary& library) noexcept {
    if (library.get() == nullptr) {
        return nullptr;
    }
    const FARPROC entry = ::GetProcAddress(library.get(), "CreateXmlReader");
    CreateXmlReaderFn create = nullptr;
    static_assert(sizeof create == sizeof entry);
    std::memcpy(&create, &entry, sizeof create);
    return create;
}

// Holds one reference to a COM object and releases it at the end.
template <typename Interface> class ComReference {
public:
    ComReference() noexcept = default;
    ~ComReference() {
        if (object_ != nullptr) {
            object_->Release();
        }
    }
    ComReference(const ComReference&) = delete;
    ComReference& operator=(const ComReference&) = delete;
    ComReference(ComReference&&) = delete;
    ComReference& operator=(ComReference&&) = delete;

    Interface* operator->() const noexcept { return object_; }
    Interface& operator*() const noexcept { return *object_; }
    void** slot() noexcept { return reinterpret_cast<void**>(&object_); }

private:
    Interface* object_ = nullptr;
};

// The document as XmlLite reads it: a sequential stream over the caller's bytes. It lives on the
// parser's stack and outlives the reader, so its reference count only answers. COM objects are
// never deleted through an interface pointer, hence no virtual destructor in the interface.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
class ByteStream final : public ISequentialStream {
#pragma GCC diagnostic pop
public:
    explicit ByteStream(std::span<const std::uint8_t> bytes) noexcept : bytes_(bytes) {}
    ~ByteStream() = default;
    ByteStream(const ByteStream&) = delete;
    ByteStream& operator=(const ByteStream&) = delete;
    ByteStream(ByteStream&&) = delete;
    ByteStream& operator=(ByteStream&&) = delete;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        if (out == nullptr) {
            return E_POINTER;
        }
        if (IsEqualIID(iid, __uuidof(IUnknown)) || IsEqualIID(iid, __uuidof(ISequentialStream))) {
            *out = static_cast<ISequentialStream*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override {
        return ++references_;
    }
    ULONG STDMETHODCALLTYPE Release() override {
        return --references_;
    }

    HRESULT STDMETHODCALLTYPE Read(void* buffer, ULONG size, ULONG* done) override {
        const std::size_t left = bytes_.size() - position_;
        const auto count = static_cast<ULONG>(std::min<std::size_t>(size, left));
        std::memcpy(buffer, bytes_.data() + position_, count);
        position_ += count;
        if (done != nullptr) {
            *done = count;
        }
        return count < size ? S_FALSE : S_OK;
    }
    HRESULT STDMETHODCALLTYPE Write(const void* /*buffer*/, ULONG /*size*/,
                                    ULONG* /*done*/) override {
        return STG_E_ACCESSDENIED;
    }

private:
    std::span<const std::uint8_t> bytes_;
    std::size_t position_ = 0;
    ULONG references_ = 0;
};

using TextGetter = HRESULT (STDMETHODCALLTYPE IXmlReader::*)(const WCHAR**, UINT*);

// The reader's current name or value, as UTF-8.
std::string text(IXmlReader& reader, TextGetter get) {
    const WCHAR* units = nullptr;
    UINT length = 0;
    if (FAILED((reader.*get)(&units, &length))) {
        return {};
    }
    return platform::fromWide(units, length);
}

// What XmlLite's codes mean, for those a broken description is likely to meet; the code is
// shown as well, and alone for the rest.
const char* failureWords(HRESULT result) {
    switch (static_cast<unsigned long>(result)) {
    case MX_E_INPUTEND:
        return "the document ends in the middle of markup";
    case MX_E_ENCODING:
    case MX_E_ENCODINGSWITCH:
    case MX_E_ENCODINGSIGNATURE:
        return "its encoding cannot be read";
    case WC_E_WHITESPACE:
        return "white space is missing";
    case WC_E_SEMICOLON:
        return "a reference lacks its closing ';'";
    case WC_E_GREATERTHAN:
        return "a '>' is missing";
    case WC_E_QUOTE:
        return "an attribute value lacks its quote";
    case WC_E_EQUAL:
        return "an attribute lacks its '='";
    case WC_E_LESSTHAN:
        return "an attribute value holds a '<'";
    case WC_E_HEXDIGIT:
    case WC_E_DIGIT:
    case XML_E_INVALID_DECIMAL:
    case XML_E_INVALID_HEXIDECIMAL:
    case XML_E_INVALID_UNICODE:
        return "a character reference is not a valid character";
    case WC_E_XMLCHARACTER:
        return "it holds a character XML does not allow";
    case WC_E_NAMECHARACTER:
    case WC_E_NAME:
        return "a name holds a character names may not";
    case WC_E_SYNTAX:
        return "the markup is not well-formed";
    case WC_E_COMMENT:
        return "a comment is not well-formed";
    case WC_E_ROOTELEMENT:
        return "it has more than one root element";
    case WC_E_ELEMENTMATCH:
        return "an end tag does not match its start tag";
    case WC_E_UNIQUEATTRIBUTE:
        return "an element repeats an attribute";
    case WC_E_LEADINGXML:
    case WC_E_XMLDECL:
        return "the XML declaration is not at the start or not well-formed";
    case WC_E_UNDECLAREDENTITY:
        return "it refers to an entity that is not declared";
    case WC_E_MOREDATA:
        return "it has text after its root element";
    case WC_E_DTDPROHIBITED:
        return "it has a document type declaration";
    case SC_E_MAXELEMENTDEPTH:
        return "its elements nest too deep";
    default:
        return nullptr;
    }
}

std::string describeFailure(IXmlReader& reader, HRESULT result) {
    UINT line = 0;
    UINT column = 0;
    reader.GetLineNumber(&line);
    reader.GetLinePosition(&column);
    char code[16];
    std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(result));
    const char* words = failureWords(result);
    return std::string(words != nullptr ? words : "XmlLite refuses the document") + " (" + code +
           ") at line " + std::to_string(line) + ", column " + std::to_string(column);
}

XmlElement readElement(IXmlReader& reader) {
    XmlElement element;
    element.name = text(reader, &IXmlReader::GetQualifiedName);
    for (HRESULT at = reader.MoveToFirstAttribute(); at == S_OK;
         at = reader.MoveToNextAttribute()) {
        element.attributes.emplace_back(text(reader, &IXmlReader::GetQualifiedName),
                                        text(reader, &IXmlReader::GetValue));
    }
    reader.MoveToElement();
    return element;
}

} // namespace

std::optional<XmlElement> parseXmlDocument(std::span<const std::uint8_t> document,
                                           DocumentEncoding encoding, std::string& error) {
    // XmlLite finds the encoding from the byte-order mark and the declaration, which the
    // encoding rule has already found to agree. Not every XmlLite reads big-endian UTF-16, so
    // that is handed over with its bytes swapped, mark and all.
    std::vector<std::uint8_t> swapped;
    if (encoding == DocumentEncoding::Utf16BigEndian) {
        swapped.assign(document.begin(), document.end());
        for (std::size_t i = 0; i + 1 < swapped.size(); i += 2) {
            std::swap(swapped[i], swapped[i + 1]);
        }
        document = swapped;
    }
    const platform::OwnedLibrary library(
        ::LoadLibraryExW(L"xmllite.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32));
    const CreateXmlReaderFn createReader = createReaderOf(library);
    if (createReader == nullptr) {
        error = "XmlLite (xmllite.dll) is not available";
        return std::nullopt;
    }
    ByteStream stream(document);
    ComReference<IXmlReader> reader;
    if (FAILED(createReader(__uuidof(IXmlReader), reader.slot(), nullptr)) ||
        FAILED(reader->SetProperty(XmlReaderProperty_DtdProcessing, DtdProcessing_Prohibit)) ||
        FAILED(reader->SetProperty(XmlReaderProperty_MaxElementDepth, kDeepestNesting + 1)) ||
        FAILED(reader->SetInput(&stream))) {
        error = "XmlLite cannot read the document";
        return std::nullopt;
    }

    std::optional<XmlElement> root;
    // The elements not yet closed, innermost last. Children are only added to the innermost
    // one, so the pointers to the outer ones stay valid.
    std::vector<XmlElement*> open;
    XmlNodeType type = XmlNodeType_None;
    HRESULT result = S_OK;
    // Every node takes at least one byte of the document: a reader that hands out more nodes
    // than that (some do, without end, at a document cut short) has stopped reading it.
    std::size_t nodes = 0;
    while ((result = reader->Read(&type)) == S_OK) {
        if (++nodes > document.size()) {
            error = "XmlLite does not come to the end of the document (node type " +
                    std::to_string(static_cast<int>(type)) + " again and again)";
            return std::nullopt;
        }
        if (type == XmlNodeType_EndElement) {
            open.pop_back();
            continue;
        }
        if (type != XmlNodeType_Element) {
            continue;
        }
        // Asked before the attributes are visited, which moves the reader off the element.
        const bool empty = reader->IsEmptyElement() != FALSE;
        XmlElement* placed = nullptr;
        if (open.empty()) {
            root = readElement(*reader);
            placed = &*root;
        } else {
            open.back()->children.push_back(readElement(*reader));
            placed = &open.back()->children.back();
        }
        if (!empty) {
            open.push_back(placed);
        }
        if (open.size() > kDeepestNesting || (empty && open.size() >= kDeepestNesting)) {
            error = tooDeepError();
            return std::nullopt;
        }
    }
    if (FAILED(result)) {
        error = describeFailure(*reader, result);
        if (root && open.empty()) {
            error = "the document has text or a second root element after its root element (" +
                    error + ")";
        }
        return std::nullopt;
    }
    reader->SetInput(nullptr);
    if (!root) {
        error = "the document has no root element";
        return std::nullopt;
    }
    return root;
}

} // namespace qxhost
