#pragma once
// The stand-ins for a module's heap functions that place its blocks against a no-access page
// while a check guards allocations (GuardedHeapWindows.cpp). The import-table walker of the
// allocation counter points the module's entries at them.

#include "platform/ImportRedirect.h"

#include <span>

namespace qxhost::platform {

std::span<const ImportRedirect> guardedHeapRedirects() noexcept;

} // namespace qxhost::platform
