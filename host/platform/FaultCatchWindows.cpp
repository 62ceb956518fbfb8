// Memory faults caught on Windows: the calling thread's context is captured before the call,
// and a vectored exception handler that sees an access violation on that thread during the
// call resumes it from there, as if the capture returned a second time. An access violation on
// any other thread, or outside the call, goes on to end the process as it would have.

#include "platform/Platform.h"

#include <windows.h>

namespace qxhost::platform {

namespace {

// ExceptionInformation[0] of an access violation: what the access was.
constexpr ULONG_PTR kReadAccess = 0;
constexpr ULONG_PTR kWriteAccess = 1;

thread_local CONTEXT resumeAt;
thread_local volatile bool catching = false;
thread_local volatile bool faulted = false;
thread_local MemoryFault caught;

LONG CALLBACK onException(EXCEPTION_POINTERS* exception) {
    const EXCEPTION_RECORD& record = *exception->ExceptionRecord;
    if (!catching || record.ExceptionCode != EXCEPTION_ACCESS_VIOLATION ||
        record.NumberParameters < 2) {
        return EXCEPTION_CONTINUE_SEARCH;
    }
    caught.address = record.ExceptionInformation[1];
    caught.access = record.ExceptionInformation[0] == kReadAccess    ? MemoryFault::Access::Read
                    : record.ExceptionInformation[0] == kWriteAccess ? MemoryFault::Access::Write
                                                                     : MemoryFault::Access::Unknown;
    catching = false;
    faulted = true;
    *exception->ContextRecord = resumeAt;
    return EXCEPTION_CONTINUE_EXECUTION;
}

} // namespace

std::optional<MemoryFault> callCatchingFaults(void (*function)(void*), void* context) {
    void* const handler = ::AddVectoredExceptionHandler(1, onException);
    if (handler == nullptr) {
        function(context);
        return std::nullopt;
    }
    faulted = false;
    ::RtlCaptureContext(&resumeAt);
    // Reached a second time, with faulted set, when the call faulted.
    if (!faulted) {
        catching = true;
        function(context);
        catching = false;
    }
    ::RemoveVectoredExceptionHandler(handler);
    if (!faulted) {
        return std::nullopt;
    }
    return caught;
}

} // namespace qxhost::platform
