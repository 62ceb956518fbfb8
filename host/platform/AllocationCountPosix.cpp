// The C++ face of the allocation counter that AllocationCountPosix.c implements.

#include "platform/Platform.h"

extern "C" {
void qxhostStartCountingAllocations(void);
std::uint64_t qxhostStopCountingAllocations(void);
int qxhostCanCountAllocations(void);
}

namespace qxhost::platform {

void startCountingAllocations() noexcept {
    qxhostStartCountingAllocations();
}

std::uint64_t stopCountingAllocations() noexcept {
    return qxhostStopCountingAllocations();
}

bool canCountAllocations() noexcept {
    return qxhostCanCountAllocations() != 0;
}

} // namespace qxhost::platform
