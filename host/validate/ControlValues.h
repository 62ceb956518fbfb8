#pragma once
// The values a host may hand a control input that plugins get wrong, by datatype: for floats
// zero, one, tiny, huge, subnormal and non-finite values of both signs; for whole numbers
// zero, one, the 32-bit extremes and the neighbours of powers of two; for bools values other
// than 0 and 1; for enums every label and values outside the list; and the bounds of a range.
// And the ordinary values a pin starts with and is set back to.

#include "description/Description.h"
#include "hosting/EventList.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qxhost::validate {

struct ControlValue {
    std::vector<std::uint8_t> bytes;
    std::string text; // as a failure names it
};

std::vector<ControlValue> extremeValues(const PinDescription& pin);
ControlValue ordinaryValue(const PinDescription& pin);
// The ordinary value is the pin's default, or 0 or the bound nearest to it, when the
// description gives either; else 0.5 for floats, 1 for ints, 0 for bools and enums.
// Another ordinary value, for a change from the first: inside the pin's range.
ControlValue otherValue(const PinDescription& pin);
// Whether the value is a number inside the range the description gives the pin.
bool insideRange(const PinDescription& pin, const ControlValue& value);

// Each label of an enum pin, as its index; none for other pins.
std::vector<ControlValue> labelValues(const PinDescription& pin);
// The bounds of the range the description gives a float or int pin, each as the pin takes
// it; none for other pins.
std::vector<ControlValue> boundValues(const PinDescription& pin);

std::vector<const PinDescription*> controlInputs(const PluginDescription& plugin);
// A start event with the ordinary value of every input control pin, at sample 0.
EventList ordinaryStart(const PluginDescription& plugin);
// The same, but with value for pin instead of its ordinary one.
EventList startWith(const PluginDescription& plugin, const PinDescription& pin,
                    const ControlValue& value);

} // namespace qxhost::validate
