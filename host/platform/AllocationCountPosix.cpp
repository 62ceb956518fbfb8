// The C++ face of the allocation counter that AllocationCountPosix.c implements, and of the
// watch of real-time calls in RealtimeWatchPosix.c.

#include "platform/Platform.h"

extern "C" {
// These declarations repeat the C definitions by hand. C linkage carries no parameter types, so a
// signature that differs still links; change both sides together.
void qxhostStartCountingAllocations(void);
std::uint64_t qxhostStopCountingAllocations(void);
int qxhostCanCountAllocations(void);
void qxhostStartWatchingCalls(void);
int qxhostCanGuardAllocations(void);
void qxhostStartGuarding(int againstStart, std::uint32_t fill);
void qxhostStopGuarding(void);
int qxhostDescribeGuardedFault(std::uintptr_t address, char* text, std::size_t capacity);
std::uint64_t qxhostStopWatchingCalls(const char** first);
void qxhostEnterHostCall(void);
void qxhostLeaveHostCall(void);
}

namespace qxhost::platform {

void startCountingAllocations() noexcept {
    qxhostStartCountingAllocations();
}

// Has to run on the thread that started the count, because the switch is thread-local: stopping
// elsewhere would leave the first thread counting. The total is reset at the next start, not here.
std::uint64_t stopCountingAllocations() noexcept {
    return qxhostStopCountingAllocations();
}

// Under a sanitizer this call also installs the allocation hooks, so it has to come before the
// first count; without one it simply answers yes.
bool canCountAllocations() noexcept {
    return qxhostCanCountAllocations() != 0;
}

bool canGuardAllocations() noexcept {
    return qxhostCanGuardAllocations() != 0;
}

void startGuardingAllocations(bool againstStart, std::uint32_t freshFill) noexcept {
    qxhostStartGuarding(againstStart ? 1 : 0, freshFill);
}

void stopGuardingAllocations() noexcept {
    qxhostStopGuarding();
}

std::string describeGuardedFault(std::uintptr_t address) {
    constexpr std::size_t kLongest = 160;
    char text[kLongest];
    // Zero from the C side means there is no description, and the buffer is then not read; callers
    // get an empty string.
    return qxhostDescribeGuardedFault(address, text, sizeof text) != 0 ? std::string(text)
                                                                       : std::string();
}

void startWatchingCalls() noexcept {
    qxhostStartWatchingCalls();
}

WatchedCalls stopWatchingCalls() noexcept {
    WatchedCalls watched;
    // One call yields both results: the count as its return value and the first call's name
    // through the pointer.
    watched.count = qxhostStopWatchingCalls(&watched.first);
    return watched;
}

// Tying enter and leave to a scope keeps them paired on early returns and exceptions too.
HostCallScope::HostCallScope() noexcept {
    qxhostEnterHostCall();
}

HostCallScope::~HostCallScope() {
    qxhostLeaveHostCall();
}

} // namespace qxhost::platform
