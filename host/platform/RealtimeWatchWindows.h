#pragma once
// The watch of the calls a real-time thread must not make, on Windows: stand-ins for the
// functions a module imports, which the import walk of AllocationCountWindows.cpp puts in the
// module's table.

#include "platform/ImportRedirect.h"

namespace qxhost::platform {

// The stand-in for the watched function a module imports by this name, or null.
const ImportRedirect* findWatchedImport(const char* name) noexcept;

} // namespace qxhost::platform
