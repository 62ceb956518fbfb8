// Memory faults caught on Linux: a handler for SIGSEGV and SIGBUS, installed only for the call,
// jumps back to where the call was made. A fault on any other thread is left to end the process
// as it would have.

#include "platform/Platform.h"

#include <csetjmp>
#include <csignal>

#include <ucontext.h>

namespace qxhost::platform {

namespace {

// The page-fault error code's bit for a write.
constexpr long long kWriteFaultBit = 0x2;

thread_local sigjmp_buf* landing = nullptr;
thread_local MemoryFault caught;

void onFault(int signalNumber, siginfo_t* info, void* machineContext) {
    if (landing == nullptr) {
        // Not the catching thread: with the default action back, the access faults again.
        std::signal(signalNumber, SIG_DFL);
        return;
    }
    caught.address = reinterpret_cast<std::uintptr_t>(info->si_addr);
    caught.access = MemoryFault::Access::Unknown;
#if defined(__x86_64__)
    const auto* context = static_cast<const ucontext_t*>(machineContext);
    caught.access = (context->uc_mcontext.gregs[REG_ERR] & kWriteFaultBit) != 0
                        ? MemoryFault::Access::Write
                        : MemoryFault::Access::Read;
#else
    (void)machineContext;
#endif
    siglongjmp(*landing, 1);
}

} // namespace

std::optional<MemoryFault> callCatchingFaults(void (*function)(void*), void* context) {
    struct sigaction handler {};
    handler.sa_sigaction = onFault;
    handler.sa_flags = SA_SIGINFO;
    sigemptyset(&handler.sa_mask);
    struct sigaction previousSegv {};
    struct sigaction previousBus {};
    ::sigaction(SIGSEGV, &handler, &previousSegv);
    ::sigaction(SIGBUS, &handler, &previousBus);
    sigjmp_buf here;
    std::optional<MemoryFault> fault;
    landing = &here;
    if (sigsetjmp(here, 1) == 0) {
        function(context);
    } else {
        fault = caught;
    }
    landing = nullptr;
    ::sigaction(SIGSEGV, &previousSegv, nullptr);
    ::sigaction(SIGBUS, &previousBus, nullptr);
    return fault;
}

} // namespace qxhost::platform
