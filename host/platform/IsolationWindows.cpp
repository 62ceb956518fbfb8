// runIsolated on Windows, in a child process. Windows has no fork, so the child is a new run of
// the tool with the same command line, told through its environment which call of runIsolated
// is its own. It passes over the calls before that one without running their bodies, each
// ending as the tool saw it end, with its output going nowhere; at its own call it points its
// standard output and error at a pipe the tool reads as stray output, runs the body, hands the
// body's text back framed through a pipe of its own and ends. This relies on every run with one
// command line making the same calls of runIsolated in the same order when the calls before end
// the same way, as validate does: one per selected check, each of which loads the module
// afresh, and after a hang the calls that tell where it hung. How the earlier calls ended, and
// what the child tells of its progress, travel in a mapping the child inherits. The child runs
// in a job object: at the limit, or once the child has ended, the job ends it and every process
// it started.

#include "platform/ChildProgress.h"
#include "platform/Interrupts.h"
#include "platform/OutputPlace.h"
#include "platform/Platform.h"
#include "platform/ResultFrame.h"
#include "platform/StartAttempts.h"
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
#include <new>
#include <string>

namespace qxhost::platform {

namespace {

constexpr const wchar_t* kCallVariable = L"QXHOST_ISOLATED_CALL";
constexpr const wchar_t* kResultVariable = L"QXHOST_ISOLATED_RESULT";
constexpr const wchar_t* kOutputVariable = L"QXHOST_ISOLATED_OUTPUT";
constexpr const wchar_t* kTokenVariable = L"QXHOST_ISOLATED_TOKEN";
constexpr const wchar_t* kToolVariable = L"QXHOST_ISOLATED_TOOL";
constexpr const wchar_t* kSharedVariable = L"QXHOST_ISOLATED_SHARED";
constexpr const wchar_t* kHandedVariable = L"QXHOST_ISOLATED_HANDED";
// As the POSIX child does when its body throws.
constexpr DWORD kBodyThrewStatus = kResultUnwrittenStatus;
// Exit codes from here up are exception codes: the child crashed.
constexpr DWORD kFirstExceptionCode = 0xC0000000;
constexpr std::size_t kReadChunk = 4096;
// How much stray output is kept; the rest is read and dropped so the child never blocks on it.
constexpr std::size_t kStrayOutputKept = 4096;
// A result longer than this cannot be one the tool's own body wrote.
constexpr std::size_t kResultKept = std::size_t{256} << 20U;
// How often the tool drains the pipes while it waits for the child.
constexpr DWORD kDrainIntervalMs = 10;
// How long the tool waits for the job's processes to go once it has ended them.
constexpr DWORD kEndingLimitMs = 5000;
constexpr DWORD kEndedByJob = 1;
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

// The memory a child shares with the tool: what the child tells the tool of its progress, and
// how each call before its own ended, one byte each, in the bytes after it.
struct SharedWithChild {
    ChildProgress progress;
    std::uint64_t earlierCalls = 0;
};

// How one call ended, in a byte: its ending, the stage it was in, whether a process escaped.
constexpr unsigned kStageShift = 3;
constexpr unsigned kEscapedShift = 4;
constexpr unsigned kEndingMask = (1U << kStageShift) - 1U;

char endingByte(const IsolatedOutcome& outcome) {
    return static_cast<char>(static_cast<unsigned>(outcome.ending) |
                             (static_cast<unsigned>(outcome.stage) << kStageShift) |
                             (outcome.escaped ? 1U << kEscapedShift : 0U));
}

IsolatedOutcome endedAs(char byte) {
    const auto bits = static_cast<unsigned char>(byte);
    IsolatedOutcome outcome;
    outcome.ending = static_cast<IsolatedOutcome::Ending>(bits & kEndingMask);
    outcome.stage = static_cast<IsolatedStage>((bits >> kStageShift) & 1U);
    outcome.escaped = ((bits >> kEscapedShift) & 1U) != 0;
    return outcome;
}

// A mapped view of a mapping, unmapped at the end.
class MappedView {
public:
    explicit MappedView(HANDLE mapping) noexcept
        : view_(mapping != nullptr
                    ? ::MapViewOfFile(mapping, FILE_MAP_READ | FILE_MAP_WRITE, 0, 0, 0)
                    : nullptr) {}
    ~MappedView() {
        if (view_ != nullptr) {
            ::UnmapViewOfFile(view_);
        }
    }
    MappedView(const MappedView&) = delete;
    MappedView& operator=(const MappedView&) = delete;
    MappedView(MappedView&&) = delete;
    MappedView& operator=(MappedView&&) = delete;

    void* get() const noexcept { return view_; }

private:
    void* view_;
};

// What the environment says this run is: the tool itself (call 0), or the child for one call.
struct ChildRole {
    unsigned long long call = 0;
    HANDLE result = nullptr;
    HANDLE output = nullptr;
    std::uint64_t token = 0;
    SharedWithChild* shared = nullptr; // kept mapped until the child ends
    std::string earlier;               // how the calls before its own ended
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
    if (role.call == 0) {
        return role;
    }
    role.result = handleIn(kResultVariable);
    role.output = handleIn(kOutputVariable);
    role.token = numberIn(kTokenVariable);
    HANDLE mapping = handleIn(kSharedVariable);
    void* view = mapping != nullptr
                     ? ::MapViewOfFile(mapping, FILE_MAP_READ | FILE_MAP_WRITE, 0, 0, 0)
                     : nullptr;
    if (view != nullptr) {
        role.shared = static_cast<SharedWithChild*>(view);
        // Copied before any module code runs here, which could scribble on the mapping.
        const char* bytes = static_cast<const char*>(view) + sizeof(SharedWithChild);
        role.earlier.assign(bytes,
                            std::min<std::uint64_t>(role.shared->earlierCalls, role.call - 1));
    }
    return role;
}

const ChildRole& thisRunsRole() {
    static const ChildRole role = roleOfThisRun();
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

// The child's own call: its output into the stray-output pipe, the body, its text framed into
// the result pipe, the end.
[[noreturn]] void runAsChild(const std::function<std::string()>& body, const ChildRole& role) {
    std::fflush(nullptr);
    ::SetStdHandle(STD_OUTPUT_HANDLE, role.output);
    ::SetStdHandle(STD_ERROR_HANDLE, role.output);
    const int output = ::_open_osfhandle(reinterpret_cast<std::intptr_t>(role.output), _O_TEXT);
    if (output >= 0) {
        ::_dup2(output, ::_fileno(stdout));
        ::_dup2(output, ::_fileno(stderr));
    }
    ::SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
    ::SetUnhandledExceptionFilter(endWithExceptionCode);
    DWORD status = kBodyThrewStatus;
    try {
        const std::string payload = body();
        std::fflush(nullptr); // what the body's process printed arrives before the verdict
        if (writeAll(role.result, frameResult(role.token, payload))) {
            status = 0;
        }
    } catch (...) {
        status = kBodyThrewStatus;
    }
    ::TerminateProcess(::GetCurrentProcess(), status);
    std::abort(); // not reached
}

// Everything that can be read from the pipe now, without waiting; false once it is closed.
bool readAvailable(HANDLE pipe, std::string& out, std::size_t keep) {
    char chunk[kReadChunk];
    for (;;) {
        DWORD waiting = 0;
        if (::PeekNamedPipe(pipe, nullptr, 0, nullptr, &waiting, nullptr) == 0) {
            return false;
        }
        if (waiting == 0) {
            return true;
        }
        DWORD got = 0;
        if (::ReadFile(pipe, chunk, std::min<DWORD>(waiting, sizeof chunk), &got, nullptr) == 0) {
            return false;
        }
        const std::size_t room = keep > out.size() ? keep - out.size() : 0;
        out.append(chunk, std::min<std::size_t>(room, got));
    }
}

// A job that ends every process in it when the tool ends it or closes it.
HANDLE killingJob() {
    HANDLE job = ::CreateJobObjectW(nullptr, nullptr);
    if (job == nullptr) {
        return nullptr;
    }
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (::SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits) ==
        0) {
        ::CloseHandle(job);
        return nullptr;
    }
    return job;
}

std::wstring thisProgram() {
    std::wstring path(kLongestPath, L'\0');
    const DWORD length = ::GetModuleFileNameW(nullptr, path.data(), kLongestPath);
    path.resize(length);
    return path;
}

// Reasons a process start fails that may be gone a moment later. Wine reports a start that
// failed among many at once as an internal error.
bool isMomentaryStartFailure(DWORD error) {
    switch (error) {
    case ERROR_INTERNAL_ERROR:
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
    case ERROR_NO_SYSTEM_RESOURCES:
    case ERROR_COMMITMENT_LIMIT:
        return true;
    default:
        return false;
    }
}

IsolatedOutcome cannotStart(const char* what) {
    return {IsolatedOutcome::Ending::ExitedEarly,
            {},
            std::string("cannot start the check's process: ") + what + ": " +
                describeError(::GetLastError()),
            {}};
}

IsolatedOutcome outcomeOf(DWORD exitCode, bool timedOut, std::chrono::milliseconds limit,
                          std::uint64_t token, const std::string& channel) {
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
        outcome.detail = exitStatusText(exitCode, true);
    } else {
        judgeResultChannel(token, channel, outcome);
    }
    return outcome;
}

IsolatedOutcome runInChild(unsigned long long call, std::chrono::milliseconds limit,
                           std::chrono::milliseconds stallLimit, const std::string& earlier) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    OwnedHandle resultRead;
    OwnedHandle resultWrite;
    if (::CreatePipe(resultRead.slot(), resultWrite.slot(), &inherited, 0) == 0 ||
        ::SetHandleInformation(resultRead.get(), HANDLE_FLAG_INHERIT, 0) == 0) {
        return cannotStart("no pipe");
    }
    OwnedHandle outputRead;
    OwnedHandle outputWrite;
    if (::CreatePipe(outputRead.slot(), outputWrite.slot(), &inherited, 0) == 0 ||
        ::SetHandleInformation(outputRead.get(), HANDLE_FLAG_INHERIT, 0) == 0) {
        return cannotStart("no pipe");
    }
    OwnedHandle nowhere(::CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE, &inherited, OPEN_EXISTING,
                                      0, nullptr));
    if (!nowhere.valid()) {
        return cannotStart("no NUL device");
    }
    const OwnedHandle job(killingJob());
    if (!job.valid()) {
        return cannotStart("no job object");
    }
    const std::uint64_t sharedBytes = sizeof(SharedWithChild) + earlier.size();
    const OwnedHandle mapping(::CreateFileMappingW(INVALID_HANDLE_VALUE, &inherited, PAGE_READWRITE,
                                                   static_cast<DWORD>(sharedBytes >> 32U),
                                                   static_cast<DWORD>(sharedBytes), nullptr));
    const MappedView view(mapping.get());
    if (view.get() == nullptr) {
        return cannotStart("no shared memory");
    }
    auto* const shared = new (view.get()) SharedWithChild();
    shared->earlierCalls = earlier.size();
    std::copy(earlier.begin(), earlier.end(),
              static_cast<char*>(view.get()) + sizeof(SharedWithChild));

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    // Until the child's own call, whatever it prints goes nowhere.
    startup.hStdInput = nowhere.get();
    startup.hStdOutput = nowhere.get();
    startup.hStdError = nowhere.get();
    PROCESS_INFORMATION child{};
    const std::wstring commandLine = ::GetCommandLineW();
    const std::wstring program = thisProgram();
    const std::uint64_t token = freshFrameToken();
    // The child inherits the environment; the variables are set for it alone.
    ::SetEnvironmentVariableW(kCallVariable, std::to_wstring(call).c_str());
    ::SetEnvironmentVariableW(kResultVariable, handleText(resultWrite.get()).c_str());
    ::SetEnvironmentVariableW(kOutputVariable, handleText(outputWrite.get()).c_str());
    ::SetEnvironmentVariableW(kTokenVariable, std::to_wstring(token).c_str());
    ::SetEnvironmentVariableW(kToolVariable, std::to_wstring(toolProcessId()).c_str());
    ::SetEnvironmentVariableW(kSharedVariable, handleText(mapping.get()).c_str());
    std::fflush(nullptr); // nothing buffered may be written twice or out of order
    // Started suspended, so that it is in the job before it can start anything itself.
    const DWORD startError = startWithRetries(
        [&]() -> DWORD {
            std::wstring line = commandLine; // CreateProcessW may write into the line it is given
            return ::CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, TRUE,
                                    CREATE_SUSPENDED, nullptr, nullptr, &startup, &child) != 0
                       ? ERROR_SUCCESS
                       : ::GetLastError();
        },
        isMomentaryStartFailure, deadline);
    for (const wchar_t* name : {kCallVariable, kResultVariable, kOutputVariable, kTokenVariable,
                                kToolVariable, kSharedVariable}) {
        ::SetEnvironmentVariableW(name, nullptr);
    }
    if (startError != ERROR_SUCCESS) {
        ::SetLastError(startError);
        return cannotStart("CreateProcessW");
    }
    const OwnedHandle process(child.hProcess);
    const OwnedHandle thread(child.hThread);
    // Where jobs cannot nest, the child stays in the tool's own job and is ended by itself.
    const bool inJob = ::AssignProcessToJobObject(job.get(), process.get()) != 0;
    if (inJob) {
        startedGroup(std::bit_cast<std::intptr_t>(job.get()));
    }
    ::ResumeThread(thread.get());
    // Only the child may hold the pipes' writing ends.
    resultWrite.close();
    outputWrite.close();

    std::string channel;
    std::string stray;
    bool timedOut = false;
    bool stalled = false;
    StallWatch stall(&shared->progress, stallLimit);
    for (;;) {
        readAvailable(resultRead.get(), channel, kResultKept);
        readAvailable(outputRead.get(), stray, kStrayOutputKept);
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || stall.untilStalled().count() <= 0) {
            timedOut = ::WaitForSingleObject(process.get(), 0) == WAIT_TIMEOUT;
            stalled = timedOut && left.count() > 0;
            break;
        }
        const auto wait = static_cast<DWORD>(
            std::min<long long>(left.count(), static_cast<long long>(kDrainIntervalMs)));
        if (::WaitForSingleObject(process.get(), wait) != WAIT_TIMEOUT) {
            break;
        }
    }
    // The child and everything it started, whatever they hold open.
    if (inJob) {
        ::TerminateJobObject(job.get(), kEndedByJob);
    } else {
        ::TerminateProcess(process.get(), kEndedByJob);
    }
    ::WaitForSingleObject(process.get(), kEndingLimitMs);
    endedGroup(); // before the job's handle is closed
    readAvailable(resultRead.get(), channel, kResultKept);
    readAvailable(outputRead.get(), stray, kStrayOutputKept);
    DWORD exitCode = 0;
    ::GetExitCodeProcess(process.get(), &exitCode);
    IsolatedOutcome outcome = outcomeOf(exitCode, timedOut, limit, token, channel);
    addWhereItEnded(outcome, &shared->progress, stalled, stallLimit);
    outcome.strayOutput = std::move(stray);
    return outcome;
}

} // namespace

bool inIsolatedChild() noexcept {
    static const bool child = numberIn(kCallVariable) != 0;
    return child;
}

std::uint64_t toolProcessId() noexcept {
    static const std::uint64_t tool = [] {
        const unsigned long long parent = numberIn(kToolVariable);
        return parent != 0 ? parent : static_cast<unsigned long long>(::GetCurrentProcessId());
    }();
    return tool;
}

void handToIsolatedCalls(const std::string& text) {
    if (!inIsolatedChild()) {
        ::SetEnvironmentVariableW(kHandedVariable, text.empty() ? nullptr : toWide(text).c_str());
    }
}

std::string handedToIsolatedCall() {
    const DWORD size = ::GetEnvironmentVariableW(kHandedVariable, nullptr, 0);
    if (size == 0) {
        return {};
    }
    std::wstring units(size, L'\0');
    const DWORD length = ::GetEnvironmentVariableW(kHandedVariable, units.data(), size);
    return length == 0 || length >= size ? std::string() : fromWide(units.data(), length);
}

ChildProgress* progressOfThisChild() noexcept {
    const ChildRole& role = thisRunsRole();
    return role.shared != nullptr ? &role.shared->progress : nullptr;
}

IsolatedOutcome runIsolated(const std::function<std::string()>& body,
                            std::chrono::milliseconds limit, std::chrono::milliseconds stallLimit) {
    const ChildRole& role = thisRunsRole();
    static unsigned long long calls = 0;
    static std::string endings; // in the tool: how each call so far ended
    ++calls;
    if (role.call == 0) {
        IsolatedOutcome outcome = runInChild(calls, limit, stallLimit, endings);
        endings.push_back(endingByte(outcome));
        return outcome;
    }
    if (calls < role.call) {
        // Another child's call: not run here, and ending as it ended in the tool, so that
        // this run makes the calls the tool made after it.
        return calls <= role.earlier.size() ? endedAs(role.earlier[calls - 1]) : IsolatedOutcome{};
    }
    runAsChild(body, role);
}

} // namespace qxhost::platform
