#pragma once
// Checks of a plugin run on a script of its own: what it makes of the values its control
// inputs are given and when, what its output settles to in silence, and how long its blocks
// take.

#include "validate/Check.h"

namespace qxhost::validate {

CheckResult checkControlValues(const CheckContext& context);
CheckResult checkOutputSettles(const CheckContext& context);
CheckResult checkSampleAccuracy(const CheckContext& context);
CheckResult checkTimeSoak(const CheckContext& context);

} // namespace qxhost::validate
