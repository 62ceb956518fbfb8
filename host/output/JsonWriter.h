#pragma once
// A JSON document written as it is built: objects, arrays, keys and values, indented two
// spaces a level. Text is escaped as JSON requires; numbers that JSON cannot hold (NaN,
// infinities) are written as null.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qxhost {

class JsonWriter {
public:
    JsonWriter& beginObject();
    JsonWriter& endObject();
    JsonWriter& beginArray();
    JsonWriter& endArray();
    // The key of the next member of the object being written.
    JsonWriter& key(std::string_view name);
    JsonWriter& value(std::string_view text);
    JsonWriter& value(const char* text) { return value(std::string_view(text)); }
    JsonWriter& value(bool flag);
    JsonWriter& value(std::int64_t number);
    JsonWriter& value(double number);
    JsonWriter& null();
    template <typename Number> JsonWriter& value(const std::optional<Number>& number) {
        return number ? value(*number) : null();
    }

    // The document, with a final line end.
    std::string text() const { return text_ + "\n"; }

private:
    void beforeValue();
    void open(char bracket);
    void close(char bracket);

    std::string text_;
    std::vector<bool> hasMembers_; // one entry per open object or array
    bool afterKey_ = false;
};

} // namespace qxhost
