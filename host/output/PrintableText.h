#pragma once
// Text that came from a module (its description, what it printed), made safe for a terminal:
// control characters, line breaks, bidirectional overrides and bytes that are not UTF-8 are
// shown as escapes, so a module's words can neither move the cursor nor forge a line of the
// tool's own.

#include <string>
#include <string_view>

namespace qxhost {

std::string printable(std::string_view text);

} // namespace qxhost
