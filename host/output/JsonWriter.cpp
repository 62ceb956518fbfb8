#include "output/JsonWriter.h"

#include <cmath>
#include <cstdio>

namespace qxhost {

namespace {

constexpr std::size_t kIndent = 2;
constexpr unsigned char kFirstPrintable = 0x20;

std::string quoted(std::string_view text) {
    std::string out = "\"";
    for (const char c : text) {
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
    if (afterKey_) {
        afterKey_ = false;
        return;
    }
    if (!hasMembers_.empty()) {
        text_ += hasMembers_.back() ? ",\n" : "\n";
        hasMembers_.back() = true;
        text_.append(hasMembers_.size() * kIndent, ' ');
    }
}

void JsonWriter::open(char bracket) {
    beforeValue();
    text_ += bracket;
    hasMembers_.push_back(false);
}

void JsonWriter::close(char bracket) {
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
    if (!std::isfinite(number)) {
        return null();
    }
    beforeValue();
    char text[32];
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
