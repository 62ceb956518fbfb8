#pragma once
// The values a host may hand a control input that plugins get wrong, by datatype: for floats
// zero, one, tiny, huge, subnormal and non-finite values of both signs; for whole numbers
// zero, one, the 32-bit extremes and the neighbours of powers of two; for bools values other
// than 0 and 1; for enums every label and values outside the list. And the ordinary values a
// pin starts with and is set back to.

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
// Another ordinary value, for a change from the first.
ControlValue otherValue(const PinDescription& pin);

std::vector<const PinDescription*> controlInputs(const PluginDescription& plugin);
// A start event with the ordinary value of every input control pin, at sample 0.
EventList ordinaryStart(const PluginDescription& plugin);

} // namespace qxhost::validate
