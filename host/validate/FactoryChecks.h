#pragma once
// Checks of the factory: its identity, its build information, creation by the described ids
// and refusal of every other id, and the pins each created plugin accepts.

#include "validate/Check.h"

namespace qxhost::validate {

CheckResult checkFactoryIdentity(const CheckContext& context);
CheckResult checkBuildInfo(const CheckContext& context);
CheckResult checkCreate(const CheckContext& context);
CheckResult checkUnknownIds(const CheckContext& context);
CheckResult checkPins(const CheckContext& context);

} // namespace qxhost::validate
