/*
 * Decides whether a document's bytes are UTF-8 or UTF-16 of either byte order, or refuses them
 * with a reason. A byte-order mark picks the encoding, and without one UTF-8 is assumed. A decoder
 * then checks every sequence after the mark and collects the first characters, in which an
 * encoding declaration is looked for. A declaration that disagrees with the bytes is reported
 * ahead of a decoding fault, so the collected head has to stay usable when decoding fails. No
 * state outlives a call, and the caller's error text is written only on refusal.
 */
#include "description/DocumentEncoding.h"

#include "description/Utf8Sequence.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <string_view>

namespace qxhost {

namespace {

constexpr std::array<std::uint8_t, 3> kUtf8Mark = {0xEF, 0xBB, 0xBF};
constexpr std::array<std::uint8_t, 2> kUtf16LittleMark = {0xFF, 0xFE};
constexpr std::array<std::uint8_t, 2> kUtf16BigMark = {0xFE, 0xFF};
constexpr std::array<std::uint8_t, 4> kUtf32BigMark = {0x00, 0x00, 0xFE, 0xFF};
constexpr std::array<std::uint8_t, 4> kUtf32LittleMark = {0xFF, 0xFE, 0x00, 0x00};
constexpr char32_t kFirstSurrogate = 0xD800;
constexpr char32_t kFirstLowSurrogate = 0xDC00;
constexpr char32_t kLastSurrogate = 0xDFFF;
constexpr char32_t kFirstSupplementary = 0x10000;
constexpr char32_t kNotACharacter = 0xFFFE;
constexpr char32_t kNotACharacterEither = 0xFFFF;
constexpr unsigned kTenBits = 10;
constexpr unsigned kBitsPerByte = 8;
// The declaration, if any, lies within the document's first characters.
constexpr std::size_t kDeclarationReach = 256;

// Tab, line feed and carriage return are the only control characters a document may hold.
bool isXmlCharacter(char32_t c) {
    // Surrogates and values past 0x10FFFF need no test here, because both decoding paths refuse or
    // cannot produce them.
    return c >= U' ' ? c != kNotACharacter && c != kNotACharacterEither
                     : c == U'\t' || c == U'\n' || c == U'\r';
}

std::string codePointText(char32_t c) {
    // Sixteen characters are enough: "U+", at most eight hex digits of a 32-bit value and the
    // terminator.
    std::array<char, 16> text{};
    std::snprintf(text.data(), text.size(), "U+%04X", static_cast<unsigned>(c));
    return text.data();
}

template <std::size_t N>
bool startsWith(std::span<const std::uint8_t> bytes, const std::array<std::uint8_t, N>& mark) {
    // The size is tested first, so that a document shorter than the mark is not read past its end.
    return bytes.size() >= N && std::equal(mark.begin(), mark.end(), bytes.begin());
}

// Decodes the document into code points (only the first kDeclarationReach are kept), checking
// every sequence. False with the reason in error at the first fault.
class Decoder {
public:
    Decoder(std::span<const std::uint8_t> bytes, std::size_t start, DocumentEncoding encoding)
        : bytes_(bytes), at_(start), encoding_(encoding) {}

    // On failure head keeps the characters decoded before the fault, which the caller still
    // searches for a declaration.
    bool run(std::u32string& head, std::string& error) {
        while (at_ < bytes_.size()) {
            // The decoding calls move at_, so the start of the sequence is remembered for the
            // messages. Offsets count from the start of the document, its mark included.
            const std::size_t begin = at_;
            char32_t code = 0;
            const bool good =
                encoding_ == DocumentEncoding::Utf8 ? nextUtf8(code) : nextUtf16(code);
            if (!good) {
                error = std::string("not well-formed ") +
                        (encoding_ == DocumentEncoding::Utf8 ? "UTF-8" : "UTF-16") + " at byte " +
                        std::to_string(begin);
                return false;
            }
            // isXmlCharacter would refuse a NUL too; testing it first gives it a message of its
            // own.
            if (code == 0) {
                error = "a NUL character at byte " + std::to_string(begin);
                return false;
            }
            if (!isXmlCharacter(code)) {
                error = "the character " + codePointText(code) +
                        ", which XML does not allow, at byte " + std::to_string(begin);
                return false;
            }
            // Once the head is full, decoding goes on for the sake of the checks alone.
            if (head.size() < kDeclarationReach) {
                head.push_back(code);
            }
        }
        return true;
    }

private:
    bool nextUtf8(char32_t& code) {
        // A length of 0 leaves at_ where it is; run stops on the false, so the loop cannot spin on
        // the same byte.
        const std::size_t length = utf8SequenceAt(bytes_.data(), bytes_.size(), at_, code);
        at_ += length;
        return length != 0;
    }

    bool unit(char32_t& value) {
        // A single byte left over at the end is half a unit and makes the document malformed. at_
        // never passes the size, so the subtraction cannot wrap.
        if (bytes_.size() - at_ < 2) {
            return false;
        }
        const std::uint8_t first = bytes_[at_];
        const std::uint8_t second = bytes_[at_ + 1];
        at_ += 2;
        value = encoding_ == DocumentEncoding::Utf16LittleEndian
                    ? static_cast<char32_t>(first | (second << kBitsPerByte))
                    : static_cast<char32_t>((first << kBitsPerByte) | second);
        return true;
    }

    bool nextUtf16(char32_t& code) {
        if (!unit(code)) {
            return false;
        }
        if (code < kFirstSurrogate || code > kLastSurrogate) {
            return true;
        }
        char32_t low = 0;
        // The order of the tests matters: a low surrogate in first place fails before another unit
        // is read, and low holds a value only after unit has succeeded.
        if (code >= kFirstLowSurrogate || !unit(low) || low < kFirstLowSurrogate ||
            low > kLastSurrogate) {
            return false;
        }
        // Each half carries ten bits. D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
        code = kFirstSupplementary + ((code - kFirstSurrogate) << kTenBits) +
               (low - kFirstLowSurrogate);
        return true;
    }

    std::span<const std::uint8_t> bytes_;
    std::size_t at_;
    DocumentEncoding encoding_;
};

bool isSpace(char32_t c) {
    return c == U' ' || c == U'\t' || c == U'\r' || c == U'\n';
}

// The encoding the declaration at the head of the document names, in upper case; empty when
// there is no declaration or it names none.
std::string declaredEncoding(const std::u32string& head) {
    const std::u32string opening = U"<?xml";
    // White space must follow the opening, so that another processing instruction such as
    // <?xml-stylesheet is not taken for the declaration.
    if (head.compare(0, opening.size(), opening) != 0 || head.size() <= opening.size() ||
        !isSpace(head[opening.size()])) {
        return {};
    }
    // A declaration that does not close within the kept head counts as none.
    const std::size_t end = head.find(U"?>");
    if (end == std::u32string::npos) {
        return {};
    }
    const std::u32string declaration = head.substr(0, end);
    const std::u32string key = U"encoding";
    for (std::size_t at = declaration.find(key); at != std::u32string::npos;
         at = declaration.find(key, at + 1)) {
        // at - 1 is a valid index, since the declaration starts with "<?xml" and the key cannot be
        // found at 0. Demanding white space before the key passes over longer names that merely
        // end in it.
        if (!isSpace(declaration[at - 1])) {
            continue;
        }
        std::size_t i = at + key.size();
        while (i < declaration.size() && isSpace(declaration[i])) {
            ++i;
        }
        if (i >= declaration.size() || declaration[i] != U'=') {
            continue;
        }
        ++i;
        while (i < declaration.size() && isSpace(declaration[i])) {
            ++i;
        }
        if (i >= declaration.size() || (declaration[i] != U'"' && declaration[i] != U'\'')) {
            continue;
        }
        // Either quote may open the value, and only the same one closes it: encoding = 'utf-8'
        // yields UTF-8.
        const char32_t quote = declaration[i];
        std::string name;
        for (++i; i < declaration.size() && declaration[i] != quote; ++i) {
            const char32_t c = declaration[i];
            // A character outside ASCII becomes a question mark, which keeps toupper within the
            // values it accepts and the name from matching a supported one.
            name.push_back(c < 0x80 ? static_cast<char>(std::toupper(static_cast<int>(c))) : '?');
        }
        return name;
    }
    return {};
}

// Expects the name in upper case, as declaredEncoding returns it. Plain UTF-16 fits both byte
// orders; a name with LE or BE fits just its own.
bool declarationFits(const std::string& declared, DocumentEncoding encoding) {
    switch (encoding) {
    case DocumentEncoding::Utf8:
        return declared == "UTF-8";
    case DocumentEncoding::Utf16LittleEndian:
        return declared == "UTF-16" || declared == "UTF-16LE";
    case DocumentEncoding::Utf16BigEndian:
        return declared == "UTF-16" || declared == "UTF-16BE";
    }
    return false;
}

const char* encodingName(DocumentEncoding encoding) {
    return encoding == DocumentEncoding::Utf8 ? "UTF-8" : "UTF-16";
}

} // namespace

std::optional<DocumentEncoding> checkDocumentEncoding(std::span<const std::uint8_t> document,
                                                      std::string& error) {
    // This test must come before the UTF-16 ones: the little-endian UTF-32 mark begins with FF FE,
    // the whole of the little-endian UTF-16 mark.
    if (startsWith(document, kUtf32BigMark) || startsWith(document, kUtf32LittleMark)) {
        error = "the document is in UTF-32; only UTF-8 and UTF-16 are read";
        return std::nullopt;
    }
    DocumentEncoding encoding = DocumentEncoding::Utf8;
    std::size_t start = 0;
    if (startsWith(document, kUtf8Mark)) {
        start = kUtf8Mark.size();
    } else if (startsWith(document, kUtf16LittleMark)) {
        encoding = DocumentEncoding::Utf16LittleEndian;
        start = kUtf16LittleMark.size();
    } else if (startsWith(document, kUtf16BigMark)) {
        encoding = DocumentEncoding::Utf16BigEndian;
        start = kUtf16BigMark.size();
    } else if (document.size() >= 2 && (document[0] == 0) != (document[1] == 0)) {
        // Exactly one of the first two bytes is zero, as when "<" is stored as 3C 00 or 00 3C. Two
        // zero bytes get past this test, and the decoder reports them as a NUL at byte 0.
        error = "the document looks like UTF-16 without a byte-order mark, which is not read";
        return std::nullopt;
    }
    // The declaration is judged first: bytes in another encoding are seldom well-formed in this
    // one, and the declaration says best what went wrong.
    std::u32string head;
    std::string fault;
    const bool wellFormed = Decoder(document, start, encoding).run(head, fault);
    const std::string declared = declaredEncoding(head);
    if (!declared.empty() && !declarationFits(declared, encoding)) {
        // Tells a wrong label from an unsupported one: UTF-16 declared over UTF-8 bytes is a
        // mismatch, while ISO-8859-1 is an encoding that is not read at all.
        const bool known = declarationFits(declared, DocumentEncoding::Utf8) ||
                           declarationFits(declared, DocumentEncoding::Utf16LittleEndian) ||
                           declarationFits(declared, DocumentEncoding::Utf16BigEndian);
        error = known ? "the document declares the encoding \"" + declared +
                            "\" but its bytes are " + encodingName(encoding)
                      : "the document declares the encoding \"" + declared +
                            "\"; only UTF-8 and UTF-16 with a byte-order mark are read";
        return std::nullopt;
    }
    if (!wellFormed) {
        error = fault;
        return std::nullopt;
    }
    // An empty document gets here as UTF-8, since there is nothing in it to refuse.
    return encoding;
}

} // namespace qxhost
