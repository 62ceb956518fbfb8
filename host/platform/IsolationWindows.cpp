// runIsolated on Windows, in a child process. Windows has no fork, so the child is a new run of
// the tool with the same command line, told through its environment which call of runIsolated
// is its own. It passes over the calls before that one without running their bodies, with its
// output going nowhere; at its own call it runs the body with the tool's real output, hands
// the body's text back through a pipe and ends. This relies on every run with one command line
// making the same calls of runIsolated in the same order, as validate does: one per selected
// check, each of which loads the module afresh.

#include "platform/Platform.h"
#include "platform/WindowsText.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <iterator>
#include <thread>

namespace qxhost::platform {

namespace {

constexpr const wchar_t* kCallVariable = L"QXHOST_ISOLATED_CALL";
constexpr const wchar_t* kResultVariable = L"QXHOST_ISOLATED_RESULT";
constexpr const wchar_t* kOutputVariable = L"QXHOST_ISOLATED_OUTPUT";
// As the POSIX child does when its body throws.
constexpr DWORD kBodyThrewStatus = 125;
// Exit codes from here up are exception codes: the child crashed.
constexpr DWORD kFirstExceptionCode = 0xC0000000;
constexpr std::size_t kReadChunk = 4096;
constexpr std::size_t kLongestPath = 32768;

// A kernel handle, closed at the end.
class OwnedHandle {
public:
    explicit OwnedHandle(HANDLE handle = nullptr) noexcept : handle_(handle) {}
    ~OwnedHandle() { close(); }
    OwnedHandle(const OwnedHandle&) = delete;
    OwnedHandle& operator=(const OwnedHandle&) = delete;
    OwnedHandle(OwnedHandle&&) = delete;
    OwnedHandle& operator=(OwnedHandle&&) = delete;

    HANDLE get() const noexcept { return handle_; }
    HANDLE* slot() noexcept { return &handle_; }
    bool valid() const noexcept { return handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE; }
    void close() noexcept {
        if (valid()) {
            ::CloseHandle(handle_);
        }
        handle_ = nullptr;
    }

private:
    HANDLE handle_;
};

// What the environment says this run is: the tool itself (call 0), or the child for one call.
struct ChildRole {
    unsigned long long call = 0;
    HANDLE result = nullptr;
    HANDLE output = nullptr;
};

unsigned long long numberIn(const wchar_t* name) {
    wchar_t text[32] = {};
    const DWORD length = ::GetEnvironmentVariableW(name, text, std::size(text));
    if (length == 0 || length >= std::size(text)) {
        return 0;
    }
    return std::wcstoull(text, nullptr, 10);
}

// An inherited handle keeps its value in the child, so its number is all the child needs.
HANDLE handleIn(const wchar_t* name) {
    return std::bit_cast<HANDLE>(static_cast<std::uintptr_t>(numberIn(name)));
}

ChildRole roleOfThisRun() {
    ChildRole role;
    role.call = numberIn(kCallVariable);
    role.result = handleIn(kResultVariable);
    role.output = handleIn(kOutputVariable);
    return role;
}

std::wstring handleText(HANDLE handle) {
    return std::to_wstring(reinterpret_cast<std::uintptr_t>(handle));
}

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

// A crash ends the child at once with the exception's code, with no debugger or error box.
LONG WINAPI endWithExceptionCode(EXCEPTION_POINTERS* exception) {
    ::TerminateProcess(::GetCurrentProcess(), exception->ExceptionRecord->ExceptionCode);
    return EXCEPTION_EXECUTE_HANDLER;
}

bool writeAll(HANDLE handle, const std::string& text) noexcept {
    std::size_t done = 0;
    while (done < text.size()) {
        DWORD written = 0;
        if (::WriteFile(handle, text.data() + done, static_cast<DWORD>(text.size() - done),
                        &written, nullptr) == 0 ||
            written == 0) {
            return false;
        }
        done += written;
    }
    return true;
}

// The child's own call: the body with the tool's real output, its text into the pipe, the end.
[[noreturn]] void runAsChild(const std::function<std::string()>& body, const ChildRole& role) {
    std::fflush(stdout);
    const int output = ::_open_osfhandle(reinterpret_cast<std::intptr_t>(role.output), _O_TEXT);
    if (output >= 0) {
        ::_dup2(output, ::_fileno(stdout));
    }
    ::SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
    ::SetUnhandledExceptionFilter(endWithExceptionCode);
    DWORD status = kBodyThrewStatus;
    try {
        if (writeAll(role.result, body())) {
            status = 0;
        }
    } catch (...) {
        status = kBodyThrewStatus;
    }
    std::fflush(nullptr);
    ::TerminateProcess(::GetCurrentProcess(), status);
    std::abort(); // not reached
}

HANDLE inheritableCopy(HANDLE handle) {
    HANDLE copy = nullptr;
    const HANDLE self = ::GetCurrentProcess();
    if (handle == nullptr ||
        ::DuplicateHandle(self, handle, self, &copy, 0, TRUE, DUPLICATE_SAME_ACCESS) == 0) {
        return nullptr;
    }
    return copy;
}

std::wstring thisProgram() {
    std::wstring path(kLongestPath, L'\0');
    const DWORD length = ::GetModuleFileNameW(nullptr, path.data(), kLongestPath);
    path.resize(length);
    return path;
}

IsolatedOutcome cannotStart(const char* what) {
    return {IsolatedOutcome::Ending::ExitedEarly,
            {},
            std::string("cannot start the check's process: ") + what + ": " +
                describeError(::GetLastError())};
}

IsolatedOutcome outcomeOf(DWORD exitCode, bool timedOut, std::chrono::milliseconds limit,
                          std::string payload) {
    IsolatedOutcome outcome;
    if (timedOut) {
        outcome.ending = IsolatedOutcome::Ending::TimedOut;
        outcome.detail = "no result within " + std::to_string(limit.count()) + " ms";
    } else if (exitCode >= kFirstExceptionCode) {
        char code[16];
        std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(exitCode));
        outcome.ending = IsolatedOutcome::Ending::Crashed;
        outcome.detail = std::string("exception ") + code + " (" + exceptionName(exitCode) + ")";
    } else if (exitCode != 0) {
        outcome.ending = IsolatedOutcome::Ending::ExitedEarly;
        outcome.detail = "exit status " + std::to_string(exitCode);
    } else {
        outcome.payload = std::move(payload);
    }
    return outcome;
}

IsolatedOutcome runInChild(unsigned long long call, std::chrono::milliseconds limit) {
    SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    OwnedHandle resultRead;
    OwnedHandle resultWrite;
    if (::CreatePipe(resultRead.slot(), resultWrite.slot(), &inherited, 0) == 0 ||
        ::SetHandleInformation(resultRead.get(), HANDLE_FLAG_INHERIT, 0) == 0) {
        return cannotStart("no pipe");
    }
    OwnedHandle nowhere(::CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE, &inherited, OPEN_EXISTING,
                                      0, nullptr));
    OwnedHandle output(inheritableCopy(::GetStdHandle(STD_OUTPUT_HANDLE)));
    OwnedHandle errors(inheritableCopy(::GetStdHandle(STD_ERROR_HANDLE)));
    if (!nowhere.valid()) {
        return cannotStart("no NUL device");
    }

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = nowhere.get();
    startup.hStdOutput = nowhere.get(); // until the child's own call
    startup.hStdError = errors.valid() ? errors.get() : nowhere.get();
    PROCESS_INFORMATION child{};
    std::wstring commandLine = ::GetCommandLineW();
    const std::wstring program = thisProgram();
    // The child inherits the environment; the variables are set for it alone.
    ::SetEnvironmentVariableW(kCallVariable, std::to_wstring(call).c_str());
    ::SetEnvironmentVariableW(kResultVariable, handleText(resultWrite.get()).c_str());
    ::SetEnvironmentVariableW(kOutputVariable,
                              handleText(output.valid() ? output.get() : nowhere.get()).c_str());
    std::fflush(nullptr); // nothing buffered may be written twice or out of order
    const BOOL started = ::CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr,
                                          TRUE, 0, nullptr, nullptr, &startup, &child);
    const DWORD startError = ::GetLastError();
    for (const wchar_t* name : {kCallVariable, kResultVariable, kOutputVariable}) {
        ::SetEnvironmentVariableW(name, nullptr);
    }
    if (started == 0) {
        ::SetLastError(startError);
        return cannotStart("CreateProcessW");
    }
    const OwnedHandle process(child.hProcess);
    const OwnedHandle thread(child.hThread);
    // Only the child may hold the pipe's writing end, so that reading ends when the child does.
    resultWrite.close();

    std::string payload;
    std::thread reader([&payload, &resultRead] {
        char chunk[kReadChunk];
        DWORD got = 0;
        while (::ReadFile(resultRead.get(), chunk, sizeof chunk, &got, nullptr) != 0 && got > 0) {
            payload.append(chunk, got);
        }
    });
    const auto waitLimit = static_cast<DWORD>(
        std::min<long long>(limit.count(), static_cast<long long>(INFINITE) - 1));
    const bool timedOut = ::WaitForSingleObject(process.get(), waitLimit) == WAIT_TIMEOUT;
    if (timedOut) {
        ::TerminateProcess(process.get(), 1);
        ::WaitForSingleObject(process.get(), INFINITE);
    }
    reader.join();
    DWORD exitCode = 0;
    ::GetExitCodeProcess(process.get(), &exitCode);
    return outcomeOf(exitCode, timedOut, limit, std::move(payload));
}

} // namespace

IsolatedOutcome runIsolated(const std::function<std::string()>& body,
                            std::chrono::milliseconds limit) {
    static const ChildRole role = roleOfThisRun();
    static unsigned long long calls = 0;
    ++calls;
    if (role.call == 0) {
        return runInChild(calls, limit);
    }
    if (calls < role.call) {
        return {}; // another child's call: not run here, and nobody sees its result
    }
    runAsChild(body, role);
}

} // namespace qxhost::platform
