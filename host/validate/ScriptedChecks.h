#pragma once
// Checks of a plugin run on a script of its own: what it makes of the values its control
// inputs are given and when, what its output settles to in silence, how long its blocks
// take, and what a life of seconds beside another instance and with new buffers shows.

#include "validate/Check.h"

namespace qxhost::validate {

CheckResult checkControlValues(const CheckContext& context);
CheckResult checkOutputSettles(const CheckContext& context);
CheckResult checkSampleAccuracy(const CheckContext& context);
CheckResult checkTimeSoak(const CheckContext& context);
CheckResult checkLongLife(const CheckContext& context);

} // namespace qxhost::validate
