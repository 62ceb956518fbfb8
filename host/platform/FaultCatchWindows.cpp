// On Windows a memory fault is not caught in the call: it ends the check's process, which
// reports the access violation.

#include "platform/Platform.h"

namespace qxhost::platform {

std::optional<MemoryFault> callCatchingFaults(void (*function)(void*), void* context) {
    function(context);
    return std::nullopt;
}

} // namespace qxhost::platform
