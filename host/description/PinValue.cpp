/*
 * Turns text into the bytes an input control pin takes, and finds a starting value for a pin.
 * Parsing first turns away pins that cannot be written, then splits by datatype: float text is
 * parsed and checked as a float, and other text becomes a 32-bit integer by way of labels, bool
 * words or digits. A result pairs the value's bytes, in the machine's own byte order, with a
 * readable form. The starting value tries the pin's default through the same parser and otherwise
 * falls back to zero or a bound.
 */
#include "description/PinValue.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string_view>

namespace qxhost {

namespace {

struct BoolWord {
    std::string_view word;
    std::int32_t value;
};

constexpr std::array<BoolWord, 6> kBoolWords = {{
    {"true", 1},
    {"false", 0},
    {"on", 1},
    {"off", 0},
    {"yes", 1},
    {"no", 0},
}};

// Copies the object's memory, so the result stays valid after the caller's local variable is gone.
std::vector<std::uint8_t> bytesOf(const void* value, std::size_t size) {
    const auto* begin = static_cast<const std::uint8_t*>(value);
    return {begin, begin + size};
}

template <typename Number> bool parseNumber(const std::string& text, Number& value) {
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    // The number must use up the whole text: "12x" stops at the x and is refused. from_chars also
    // skips no leading white space and takes no plus sign.
    return error == std::errc() && stop == end && !text.empty();
}

// True when text is a number of the form Number takes, but too large (or too small) for it.
template <typename Number> bool beyondItsType(const std::string& text) {
    Number value{};
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    // On overflow from_chars still moves past all the digits, so stop tells whether the rest was
    // clean: for a 32-bit integer "3000000000" is beyond the type, while "3000000000x" is not a
    // number.
    return error == std::errc::result_out_of_range && stop == end;
}

std::string labelList(const PinDescription& pin) {
    std::string list;
    for (std::size_t i = 0; i < pin.enumLabels.size(); ++i) {
        list += (i == 0 ? "" : ", ") + pin.enumLabels[i];
    }
    return list;
}

std::string numberText(double value) {
    // to_chars writes the shortest text that reads back as the same double, at most 24 characters,
    // so the buffer suffices.
    std::array<char, 32> text{};
    const auto [end, error] = std::to_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() ? std::string(text.data(), end) : std::to_string(value);
}

bool insideRange(const PinDescription& pin, double value) {
    // Both bounds are inclusive, and a missing bound limits nothing.
    return !(pin.minimum && value < *pin.minimum) && !(pin.maximum && value > *pin.maximum);
}

// A float pin's value against its bounds as the pin holds them, so that the text of a bound
// ("0.01") is inside the range whichever way the two roundings go. Without a range any float
// goes, NaN and the infinities included, as a test of the plugin may want.
bool insideFloatRange(const PinDescription& pin, float value) {
    if (std::isnan(value)) {
        return !pin.minimum && !pin.maximum; // a NaN lies in no range
    }
    // As a float 0.01 is about 0.0099999998, which would fall below a minimum of 0.01 held as a
    // double. Narrowing the bound makes the two equal.
    return !(pin.minimum && value < static_cast<float>(*pin.minimum)) &&
           !(pin.maximum && value > static_cast<float>(*pin.maximum));
}

std::optional<std::int32_t> wholeValue(const PinDescription& pin, const std::string& text) {
    // Labels come before numbers, so a label that reads "2" in first place stands for 0, its
    // index. Of equal labels the first wins, and case counts.
    for (std::size_t i = 0; i < pin.enumLabels.size(); ++i) {
        if (pin.enumLabels[i] == text) {
            return static_cast<std::int32_t>(i);
        }
    }
    if (pin.datatype == "bool") {
        for (const BoolWord& word : kBoolWords) {
            if (text == word.word) {
                return word.value;
            }
        }
    }
    std::int32_t value = 0;
    if (parseNumber(text, value)) {
        return value;
    }
    return std::nullopt;
}

std::string outsideRange(const PinDescription& pin, const std::string& text) {
    return "\"" + text + "\" is outside the range of pin \"" + pin.name + "\", " + rangeText(pin);
}

} // namespace

bool takesPinValue(const PinDescription& pin) {
    return pin.direction == PinDirection::In && !pin.isAudio() &&
           (pin.isEnum() || pin.datatype == "int" || pin.datatype == "bool" ||
            pin.datatype == "float");
}

std::string enumLabel(const PinDescription& pin, std::int32_t value) {
    if (value >= 0 && static_cast<std::size_t>(value) < pin.enumLabels.size()) {
        return pin.enumLabels[static_cast<std::size_t>(value)];
    }
    return std::to_string(value);
}

std::optional<PinValue> parsePinValue(const PinDescription& pin, const std::string& text,
                                      std::string& error) {
    if (!takesPinValue(pin)) {
        error = pin.direction != PinDirection::In || pin.isAudio()
                    ? "pin \"" + pin.name + "\" is not an input control pin"
                    : "pin \"" + pin.name + "\" has datatype \"" + pin.datatype +
                          "\", which the host does not write";
        return std::nullopt;
    }
    if (pin.datatype == "float") {
        float value = 0.0F;
        if (!parseNumber(text, value)) {
            // Parses a second time to pick the message: "1e39" is a number too large for a float,
            // while "abc" is no number.
            error =
                beyondItsType<float>(text)
                    ? "\"" + text + "\" is out of the range of float pin \"" + pin.name +
                          "\": a 32-bit float holds 0 and magnitudes from about 1.4e-45 to 3.4e38"
                    : "\"" + text + "\" is no value of float pin \"" + pin.name + "\"";
            return std::nullopt;
        }
        if (!insideFloatRange(pin, value)) {
            error = outsideRange(pin, text);
            return std::nullopt;
        }
        // The shown text is what was typed, not the rounded float.
        return PinValue{bytesOf(&value, sizeof value), text};
    }
    const auto value = wholeValue(pin, text);
    // Reached with no value only after labels and bool words have failed too, so a label made of
    // many digits is not reported as out of range.
    if (!value && beyondItsType<std::int32_t>(text)) {
        error = "\"" + text + "\" is out of the range of pin \"" + pin.name +
                "\", which holds a 32-bit whole number, from -2147483648 to 2147483647";
        return std::nullopt;
    }
    if (!value) {
        error = "\"" + text + "\" is no value of pin \"" + pin.name + "\"";
        if (!pin.enumLabels.empty()) {
            error += " (labels: " + labelList(pin) + ")";
        } else if (pin.datatype == "bool") {
            error += " (a bool takes 0 or 1, true or false, on or off, yes or no)";
        }
        return std::nullopt;
    }
    // wholeValue does not look at the bounds, so an int is held to them here.
    if (pin.datatype == "int" && !insideRange(pin, *value)) {
        error = outsideRange(pin, text);
        return std::nullopt;
    }
    return PinValue{bytesOf(&*value, sizeof *value),
                    enumLabel(pin, *value) + " (" + std::to_string(*value) + ")"};
}

PinValue initialPinValue(const PinDescription& pin) {
    std::string error;
    if (pin.defaultValue) {
        // A default that does not parse or lies outside the range is dropped together with its
        // error, and the fallback below supplies the value.
        if (auto value = parsePinValue(pin, *pin.defaultValue, error)) {
            return std::move(*value);
        }
    }
    // 0, or the bound nearest to it for a range that leaves 0 out.
    double nearest = 0.0;
    // A range of 20 to 20000 gives 20, and one of -60 to -6 gives -6.
    if (pin.minimum && nearest < *pin.minimum) {
        nearest = *pin.minimum;
    } else if (pin.maximum && nearest > *pin.maximum) {
        nearest = *pin.maximum;
    }
    if (pin.datatype == "float") {
        const auto value = static_cast<float>(nearest);
        return {bytesOf(&value, sizeof value), numberText(value)};
    }
    // Rounding up keeps a fractional minimum satisfied: 0.5 becomes 1, where plain truncation
    // would give 0, below the range.
    const auto value = static_cast<std::int32_t>(std::ceil(nearest));
    return {bytesOf(&value, sizeof value),
            enumLabel(pin, value) + " (" + std::to_string(value) + ")"};
}

std::string rangeText(const PinDescription& pin) {
    std::string text;
    if (pin.minimum && pin.maximum) {
        text = numberText(*pin.minimum) + " to " + numberText(*pin.maximum);
    } else if (pin.minimum) {
        text = "from " + numberText(*pin.minimum);
    } else if (pin.maximum) {
        text = "up to " + numberText(*pin.maximum);
    }
    // A pin with a unit but no range gives the unit alone, so the space goes in only after a
    // range.
    if (!pin.unit.empty()) {
        text += (text.empty() ? "" : " ") + pin.unit;
    }
    return text;
}

} // namespace qxhost
