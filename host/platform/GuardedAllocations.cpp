// The C++ face of the guarded heap (GuardedHeap.c), the same on every platform; whether it can
// be used is each platform's to say (canGuardAllocations).

#include "platform/GuardedHeap.h"
#include "platform/Platform.h"

namespace qxhost::platform {

void startGuardingAllocations(bool againstStart, std::uint32_t freshFill) noexcept {
    qxhostStartGuarding(againstStart ? 1 : 0, freshFill);
}

void stopGuardingAllocations() noexcept {
    qxhostStopGuarding();
}

std::string describeGuardedFault(std::uintptr_t address) {
    constexpr std::size_t kLongest = 160;
    char text[kLongest];
    return qxhostDescribeGuardedFault(address, text, sizeof text) != 0 ? std::string(text)
                                                                       : std::string();
}

} // namespace qxhost::platform
