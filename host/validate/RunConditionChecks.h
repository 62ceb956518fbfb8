#pragma once
// Checks of a plugin under the conditions a host chooses: the rate and the block size it
// runs at, the input that stops and streams again, and the first values it sends.

#include "validate/Check.h"

namespace qxhost::validate {

CheckResult checkRates(const CheckContext& context);
CheckResult checkWakes(const CheckContext& context);
CheckResult checkDefaults(const CheckContext& context);

} // namespace qxhost::validate
