#pragma once
// The platform's own part of loadModule: the loader's call on a path already known to name a
// regular file, while no load is refused. loadModule (ModuleLoading.cpp) does the rest alike on
// every platform.

#include "platform/Platform.h"

#include <string>

namespace qxhost::platform {

// The loaded module, or null with the reason in error.
ModuleHandle* openModule(const std::string& path, std::string& error);

} // namespace qxhost::platform
