#pragma once
// Checks of the module file: the export, the load time, the description.

#include "validate/Check.h"

namespace qxhost::validate {

CheckResult checkExport(const CheckContext& context);
CheckResult checkLoadTime(const CheckContext& context);
CheckResult checkDescription(const CheckContext& context);

} // namespace qxhost::validate
