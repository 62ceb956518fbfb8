/*
 * Turns one --set argument, PIN=VALUE or PIN=VALUE@SAMPLE, into a setting: the pin, the sample
 * position, the raw bytes of the value and a text to show for it. The argument is cut at its first
 * "=" and last "@", the pin is looked up in the plugin's description, and the pin's type then
 * decides how the value is read. What does not fit throws UsageError, so a returned setting names
 * an input control pin and holds four bytes of value.
 */
#include "commands/PinSetting.h"

#include "hosting/HostError.h"

#include <charconv>
#include <cstring>

namespace qxhost {

namespace {

// Copies the value's memory as it stands, so the bytes are in the machine's own byte order.
std::vector<std::uint8_t> bytesOf(const void* value, std::size_t size) {
    const auto* begin = static_cast<const std::uint8_t*>(value);
    return {begin, begin + size};
}

// The whole text has to be the number: "12x" stops at the x and fails, and so does 3000000000,
// which does not fit 32 bits. A leading space or plus sign is not accepted either. After a failure
// value may have changed, so callers must not use it.
bool parseInteger(const std::string& text, std::int32_t& value) {
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    return error == std::errc() && stop == end && !text.empty();
}

// Follows the same whole-text rule as parseInteger. The decimal sign is a point whatever the
// locale, so "0.5" and "5e-1" are read and "0,5" is not.
bool parseFloat(const std::string& text, float& value) {
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    return error == std::errc() && stop == end && !text.empty();
}

std::string labelList(const PinDescription& pin) {
    std::string list;
    for (std::size_t i = 0; i < pin.enumLabels.size(); ++i) {
        list += (i == 0 ? "" : ", ") + pin.enumLabels[i];
    }
    return list;
}

} // namespace

// A value with no label is shown as its number, which also covers int and bool pins that have no
// labels.
std::string enumLabel(const PinDescription& pin, std::int32_t value) {
    if (value >= 0 && static_cast<std::size_t>(value) < pin.enumLabels.size()) {
        return pin.enumLabels[static_cast<std::size_t>(value)];
    }
    return std::to_string(value);
}

PinSetting parsePinSetting(const PluginDescription& plugin, const std::string& assignment) {
    const auto equals = assignment.find('=');
    if (equals == std::string::npos || equals == 0) {
        throw UsageError("--set wants PIN=VALUE or PIN=VALUE@SAMPLE, not \"" + assignment + "\"");
    }
    const std::string name = assignment.substr(0, equals);
    std::string text = assignment.substr(equals + 1);
    PinSetting setting;
    // For "gain=0.5@480" the text is "0.5@480" and the "@" is at 3, giving position 480 and
    // leaving "0.5". As the last "@" always starts a position, a label that holds one needs a
    // position after it, as in "mode=a@b@0".
    const auto at = text.rfind('@');
    if (at != std::string::npos) {
        const std::string where = text.substr(at + 1);
        const char* end = where.data() + where.size();
        const auto [stop, error] = std::from_chars(where.data(), end, setting.position);
        if (error != std::errc() || stop != end || where.empty() || setting.position < 0) {
            throw UsageError("--set " + assignment +
                             ": the position after \"@\" wants a sample number of at least 0");
        }
        text.resize(at);
    }
    // The setting keeps this pointer, so it can be used only as long as the pin description it
    // points to.
    setting.pin = plugin.findPin(name);
    if (setting.pin == nullptr) {
        throw UsageError("plugin \"" + plugin.id + "\" has no pin \"" + name + "\"");
    }
    const PinDescription& pin = *setting.pin;
    if (pin.direction != PinDirection::In || pin.isAudio()) {
        throw UsageError("pin \"" + name + "\" is not an input control pin");
    }
    if (pin.isEnum() || pin.datatype == "int" || pin.datatype == "bool") {
        std::int32_t value = 0;
        bool found = false;
        // Labels are tried before numbers, and the first match wins. With the labels Low and High,
        // both "High" and "1" give 1, while a pin whose first label is "2" reads "2" as 0.
        for (std::size_t i = 0; i < pin.enumLabels.size() && !found; ++i) {
            if (pin.enumLabels[i] == text) {
                value = static_cast<std::int32_t>(i);
                found = true;
            }
        }
        if (!found && !parseInteger(text, value)) {
            throw UsageError("\"" + text + "\" is no value of pin \"" + name + "\"" +
                             (pin.enumLabels.empty() ? "" : " (labels: " + labelList(pin) + ")"));
        }
        // Enum, int and bool pins are all written as a 32-bit integer.
        setting.bytes = bytesOf(&value, sizeof value);
        setting.shown = name + "=" + enumLabel(pin, value) + " (" + std::to_string(value) + ")";
        return setting;
    }
    if (pin.datatype == "float") {
        float value = 0.0F;
        if (!parseFloat(text, value)) {
            throw UsageError("\"" + text + "\" is no value of float pin \"" + name + "\"");
        }
        setting.bytes = bytesOf(&value, sizeof value);
        setting.shown = name + "=" + text;
        return setting;
    }
    throw UsageError("pin \"" + name + "\" has datatype \"" + pin.datatype +
                     "\", which --set does not write");
}

} // namespace qxhost
