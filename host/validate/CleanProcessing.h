#pragma once
// A few blocks of ordinary processing: each plugin the context names, created at the pins'
// ordinary values and fed seeded noise, nothing special in its input or controls. When a check
// that processes ran out of time, the runner tries this in a process of its own, to tell a
// plugin that hangs on what that check gave it (which later checks still meet and judge) from
// one that hangs in any block (which every later check would wait out to the end of its limit).

#include "validate/Check.h"

namespace qxhost::validate {

// Passes when every plugin came through the blocks; a plugin that faults is no hang, and is
// left to the checks.
CheckResult runCleanProcessing(const CheckContext& context);

} // namespace qxhost::validate
