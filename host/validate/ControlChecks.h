#pragma once
// Checks of a plugin run on a script of its own: what it makes of the values its control
// inputs are given, and what its output settles to in silence.

#include "validate/Check.h"

namespace qxhost::validate {

CheckResult checkControlValues(const CheckContext& context);
CheckResult checkOutputSettles(const CheckContext& context);

} // namespace qxhost::validate
