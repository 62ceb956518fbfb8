#pragma once
// The values a host may hand a control input that plugins get wrong, by datatype: for floats
// zero, one, tiny, huge, subnormal and non-finite values of both signs; for whole numbers
// zero, one, the 32-bit extremes and the neighbours of powers of two; for bools values other
// than 0 and 1; for enums every label and values outside the list. And one ordinary value a
// pin is set back to.

#include "description/Description.h"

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

} // namespace qxhost::validate
