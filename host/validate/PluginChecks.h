#pragma once
// Checks of each plugin object's identity and lifetime.

#include "validate/Check.h"

namespace qxhost::validate {

CheckResult checkPluginIdentity(const CheckContext& context);
CheckResult checkPluginLifetime(const CheckContext& context);

} // namespace qxhost::validate
