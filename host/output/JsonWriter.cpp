/*
 * Builds the document in one string, with a stack that holds a flag for each open object or array
 * saying whether it has members yet. Keys, values and opening brackets pass through beforeValue,
 * which uses that flag to place commas, line ends and indentation. Calls must nest properly, since
 * nothing here checks that a bracket matches or that a key is followed by a value.
 */
#include "output/JsonWriter.h"

#include "description/Utf8Sequence.h"

#include <cmath>
#include <cstdio>

namespace qxhost {

namespace {

constexpr std::size_t kIndent = 2;
constexpr unsigned char kFirstPrintable = 0x20;
constexpr unsigned char kFirstNonAscii = 0x80;

std::string quoted(std::string_view text) {
    std::string out = "\"";
    const auto* const bytes = reinterpret_cast<const unsigned char*>(text.data());
    for (std::size_t at = 0; at < text.size(); ++at) {
        const char c = text[at];
        if (static_cast<unsigned char>(c) >= kFirstNonAscii) {
            // A document is UTF-8 whatever it is handed (a path, say): a byte that starts no
            // well-formed sequence stands as U+FFFD.
            char32_t code = 0;
            const std::size_t length = utf8SequenceAt(bytes, text.size(), at, code);
            if (length == 0) {
                // Only this one byte is given up; the next is tried afresh as the start of a
                // sequence.
                out += "\\ufffd";
            } else {
                out.append(text.substr(at, length));
                // The loop's own step adds the last one: a three-byte sequence at 5 moves to 7
                // here, and the loop goes on at 8.
                at += length - 1;
            }
            continue;
        }
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\r':
            out += "\\r";
            break;
        default:
            if (static_cast<unsigned char>(c) < kFirstPrintable) {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(c));
                out += escaped;
            } else {
                out += c;
            }
        }
    }
    return out + "\"";
}

} // namespace

void JsonWriter::beforeValue() {
    // The key has already placed the comma and the indentation, so its value follows on the same
    // line.
    if (afterKey_) {
        afterKey_ = false;
        return;
    }
    // At the top level nothing is open and nothing is written. Inside an array, values 1 and 2
    // come out as a line end and "  1", then a comma, a line end and "  2".
    if (!hasMembers_.empty()) {
        text_ += hasMembers_.back() ? ",\n" : "\n";
        hasMembers_.back() = true;
        text_.append(hasMembers_.size() * kIndent, ' ');
    }
}

void JsonWriter::open(char bracket) {
    // Runs before the push, so that the new object or array counts as a member of the one around
    // it.
    beforeValue();
    text_ += bracket;
    hasMembers_.push_back(false);
}

void JsonWriter::close(char bracket) {
    // Needs an open object or array. Its entry is popped before indenting, which puts the bracket
    // one level further out than the members; with no members the result is "{}" or "[]" on one
    // line.
    const bool members = hasMembers_.back();
    hasMembers_.pop_back();
    if (members) {
        text_ += "\n";
        text_.append(hasMembers_.size() * kIndent, ' ');
    }
    text_ += bracket;
}

JsonWriter& JsonWriter::beginObject() {
    open('{');
    return *this;
}

JsonWriter& JsonWriter::endObject() {
    close('}');
    return *this;
}

JsonWriter& JsonWriter::beginArray() {
    open('[');
    return *this;
}

JsonWriter& JsonWriter::endArray() {
    close(']');
    return *this;
}

JsonWriter& JsonWriter::key(std::string_view name) {
    beforeValue();
    text_ += quoted(name) + ": ";
    // Makes the next beforeValue write nothing.
    afterKey_ = true;
    return *this;
}

JsonWriter& JsonWriter::value(std::string_view text) {
    beforeValue();
    text_ += quoted(text);
    return *this;
}

JsonWriter& JsonWriter::value(bool flag) {
    beforeValue();
    text_ += flag ? "true" : "false";
    return *this;
}

JsonWriter& JsonWriter::value(std::int64_t number) {
    beforeValue();
    text_ += std::to_string(number);
    return *this;
}

JsonWriter& JsonWriter::value(double number) {
    // Tested before beforeValue, because null() calls it too and a second call would add a
    // separator too many.
    if (!std::isfinite(number)) {
        return null();
    }
    beforeValue();
    char text[32];
    // Six significant digits: 1234567 is written as 1.23457e+06.
    std::snprintf(text, sizeof text, "%.6g", number);
    text_ += text;
    return *this;
}

JsonWriter& JsonWriter::null() {
    beforeValue();
    text_ += "null";
    return *this;
}

} // namespace qxhost
