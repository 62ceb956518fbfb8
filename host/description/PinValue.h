#pragma once
// A value for an input control pin, from its text: what --set writes and what a pin's default
// says. Enum values by label or number; bool values as 0/1 or true/false, on/off, yes/no; int
// by number; float by decimal. Int and float values lie inside the pin's range when it has one.

#include "description/Description.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qxhost {

struct PinValue {
    std::vector<std::uint8_t> bytes; // as the pin takes it
    std::string shown;               // e.g. "+inf (1)", "0.5"
};

// Whether the host can write the pin a value: an input control pin of enum, int, bool or float.
bool takesPinValue(const PinDescription& pin);

// The value text stands for, or nothing with the reason in error.
std::optional<PinValue> parsePinValue(const PinDescription& pin, const std::string& text,
                                      std::string& error);

// The value a host sends the pin in the first block: its default, else 0 (for an enum, the
// first label's value), or the bound nearest to 0 when the range leaves 0 out.
PinValue initialPinValue(const PinDescription& pin);

// "0 to 0.95 s", "from 1", "up to 8", or empty for a pin without range or unit.
std::string rangeText(const PinDescription& pin);

// The enum value's label, or its number when the description names none.
std::string enumLabel(const PinDescription& pin, std::int32_t value);

} // namespace qxhost
