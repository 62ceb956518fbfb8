// runIsolated on Windows. Without fork there is no copy of the tool in which an arbitrary piece
// of it could run, so each body runs in the tool itself. What isolation cannot give is made
// visible instead: the first call says so on standard output, a watchdog ends the tool with a
// message when a body overruns its limit, and a crash inside a body is reported before the
// tool ends.

#include "platform/Platform.h"

#include <windows.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>

namespace qxhost::platform {

namespace {

// The status the tool ends with when a body hangs or crashes, as the tool's failure status.
constexpr UINT kEndedInBodyStatus = 1;

const char* exceptionName(DWORD code) {
    switch (code) {
    case EXCEPTION_ACCESS_VIOLATION:
        return "access violation";
    case EXCEPTION_STACK_OVERFLOW:
        return "stack overflow";
    case EXCEPTION_ILLEGAL_INSTRUCTION:
        return "illegal instruction";
    case EXCEPTION_INT_DIVIDE_BY_ZERO:
        return "integer division by zero";
    case EXCEPTION_BREAKPOINT:
        return "breakpoint";
    default:
        return "exception";
    }
}

LONG WINAPI reportCrash(EXCEPTION_POINTERS* exception) {
    const DWORD code = exception->ExceptionRecord->ExceptionCode;
    std::fflush(stdout);
    std::fprintf(stderr,
                 "qxhost: crashed in-process: %s (0x%08lX) at %p; the remaining checks cannot "
                 "run\n",
                 exceptionName(code), static_cast<unsigned long>(code),
                 exception->ExceptionRecord->ExceptionAddress);
    std::fflush(stderr);
    ::TerminateProcess(::GetCurrentProcess(), kEndedInBodyStatus);
    return EXCEPTION_EXECUTE_HANDLER;
}

// Ends the tool unless disarmed within the limit: a hung body cannot be stopped from outside
// while it runs on the tool's own thread.
class Watchdog {
public:
    explicit Watchdog(std::chrono::milliseconds limit) : thread_([this, limit] { watch(limit); }) {}
    ~Watchdog() {
        {
            const std::lock_guard lock(mutex_);
            disarmed_ = true;
        }
        changed_.notify_one();
        thread_.join();
    }
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;
    Watchdog(Watchdog&&) = delete;
    Watchdog& operator=(Watchdog&&) = delete;

private:
    void watch(std::chrono::milliseconds limit) {
        std::unique_lock lock(mutex_);
        if (changed_.wait_for(lock, limit, [this] { return disarmed_; })) {
            return;
        }
        std::fflush(stdout);
        std::fprintf(stderr,
                     "qxhost: hung in-process: no result within %lld ms; the remaining checks "
                     "cannot run\n",
                     static_cast<long long>(limit.count()));
        std::fflush(stderr);
        ::TerminateProcess(::GetCurrentProcess(), kEndedInBodyStatus);
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    bool disarmed_ = false;
    std::thread thread_; // last: starts once the members it uses exist
};

void sayOnceThatBodiesRunInProcess() {
    static const bool said = [] {
        std::printf("(each check runs inside qxhost itself: Windows has no fork, so a check "
                    "cannot run in a child process of its own; a crash or hang ends the run)\n");
        return true;
    }();
    static_cast<void>(said);
}

} // namespace

IsolatedOutcome runIsolated(const std::function<std::string()>& body,
                            std::chrono::milliseconds limit) {
    sayOnceThatBodiesRunInProcess();
    std::fflush(stdout);
    IsolatedOutcome outcome;
    const LPTOP_LEVEL_EXCEPTION_FILTER previous = ::SetUnhandledExceptionFilter(reportCrash);
    try {
        const Watchdog watchdog(limit);
        outcome.payload = body();
    } catch (...) {
        outcome.ending = IsolatedOutcome::Ending::ExitedEarly;
        outcome.detail = "the check threw an exception of unknown type";
    }
    ::SetUnhandledExceptionFilter(previous);
    return outcome;
}

} // namespace qxhost::platform
