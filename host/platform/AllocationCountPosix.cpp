// The C++ face of the allocation counter that AllocationCountPosix.c implements, and of the
// watch of real-time calls in RealtimeWatchPosix.c.

#include "platform/Platform.h"

extern "C" {
void qxhostStartCountingAllocations(void);
std::uint64_t qxhostStopCountingAllocations(void);
int qxhostCanCountAllocations(void);
void qxhostStartWatchingCalls(void);
int qxhostCanGuardAllocations(void);
std::uint64_t qxhostStopWatchingCalls(const char** first);
void qxhostEnterHostCall(void);
void qxhostLeaveHostCall(void);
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

bool canGuardAllocations() noexcept {
    return qxhostCanGuardAllocations() != 0;
}

void startWatchingCalls() noexcept {
    qxhostStartWatchingCalls();
}

WatchedCalls stopWatchingCalls() noexcept {
    WatchedCalls watched;
    watched.count = qxhostStopWatchingCalls(&watched.first);
    return watched;
}

HostCallScope::HostCallScope() noexcept {
    qxhostEnterHostCall();
}

HostCallScope::~HostCallScope() {
    qxhostLeaveHostCall();
}

} // namespace qxhost::platform
