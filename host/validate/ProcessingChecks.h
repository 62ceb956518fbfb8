#pragma once
// Checks of processing: where a plugin writes, when and where it calls the host, whether it
// allocates, and what its samples hold.

#include "validate/Check.h"

namespace qxhost::validate {

CheckResult checkProcessBounds(const CheckContext& context);
CheckResult checkOwnedMemory(const CheckContext& context);
CheckResult checkHostCalls(const CheckContext& context);
CheckResult checkProcessAllocations(const CheckContext& context);
CheckResult checkRealtimeCalls(const CheckContext& context);
CheckResult checkOutputWritten(const CheckContext& context);
CheckResult checkOutputHeld(const CheckContext& context);
CheckResult checkOutputsAnnounced(const CheckContext& context);
CheckResult checkInputUntouched(const CheckContext& context);
CheckResult checkOutputFinite(const CheckContext& context);
CheckResult checkFloatEnvironment(const CheckContext& context);

} // namespace qxhost::validate
