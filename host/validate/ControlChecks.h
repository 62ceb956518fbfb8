#pragma once
// Checks of what a plugin makes of the values its control inputs are given.

#include "validate/Check.h"

namespace qxhost::validate {

CheckResult checkControlValues(const CheckContext& context);

} // namespace qxhost::validate
