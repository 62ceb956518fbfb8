#pragma once
// The words for an exception caught around work that runs module code. The tool's own errors
// speak for themselves; anything else came out of the module, and is quoted as the module's,
// so that a text like "render completed" can never pass for the tool's verdict.

#include <exception>
#include <string>

namespace qxhost {

std::string caughtText(const std::exception_ptr& caught);

} // namespace qxhost
