// Watches for the calls a real-time thread must not make (locks and waits, sleeping, file and
// socket I/O, printing, starting threads and processes) while a check has watching on. Each
// module reaches the system and its C runtime through its import table; the import walk of
// AllocationCountWindows.cpp points the table's entries for these at the stand-ins below, which
// note the call and forward to the function the loader had bound. The tool's own calls do not
// go through a module's table and so are never counted. What a module does without an import
// (a statically linked runtime's uncontended lock, a sleep it rounds down to none, a system
// call made directly) is not seen.

#include "platform/RealtimeWatchWindows.h"

#include "platform/Platform.h"
#include "platform/RealtimeWatchStandIns.h"

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <span>

namespace qxhost::platform {

namespace {

std::atomic<bool> watchingOn{false};
std::atomic<std::uint64_t> watchedCount{0};
std::atomic<const char*> firstWatched{nullptr};

void noteWatched(const char* name) noexcept {
    if (watchingOn.load(std::memory_order_relaxed) &&
        watchedCount.fetch_add(1, std::memory_order_relaxed) == 0) {
        firstWatched.store(name);
    }
}

// A watching stand-in for a function with a fixed parameter list. All x64 functions share one
// calling convention, so one template serves the C runtime's and the system's functions alike.
template <typename Signature, int Slot> struct Watching;

template <typename Result, typename... Arguments, int Slot>
struct Watching<Result(Arguments...), Slot> {
    using Function = Result (*)(Arguments...);
    static inline Function bound = nullptr;
    static inline const char* name = nullptr;

    static Result call(Arguments... arguments) {
        noteWatched(name);
        return bound(arguments...);
    }
};

template <typename Watcher> ImportRedirect watch(const char* name) noexcept {
    Watcher::name = name;
    return {name, reinterpret_cast<void*>(&Watcher::call),
            reinterpret_cast<void**>(&Watcher::bound)};
}

using Word = std::uintptr_t;

// Every argument of these is passed as a machine word or a pointer, so that the stand-ins
// forward them whatever their declared types; none takes a floating-point argument. Each
// stand-in has a slot of its own (__COUNTER__), for the function it forwards to.
const ImportRedirect kWatched[] = {
    // Locks and waits, of the system and of a threads library linked as a DLL.
    watch<Watching<void(Word), __COUNTER__>>("EnterCriticalSection"),
    watch<Watching<void(Word), __COUNTER__>>("AcquireSRWLockExclusive"),
    watch<Watching<void(Word), __COUNTER__>>("AcquireSRWLockShared"),
    watch<Watching<DWORD(Word, DWORD), __COUNTER__>>("WaitForSingleObject"),
    watch<Watching<DWORD(Word, DWORD, BOOL), __COUNTER__>>("WaitForSingleObjectEx"),
    watch<Watching<DWORD(DWORD, Word, BOOL, DWORD), __COUNTER__>>("WaitForMultipleObjects"),
    watch<Watching<DWORD(DWORD, Word, BOOL, DWORD, BOOL), __COUNTER__>>("WaitForMultipleObjectsEx"),
    watch<Watching<DWORD(DWORD, Word, BOOL, DWORD, DWORD), __COUNTER__>>(
        "MsgWaitForMultipleObjects"),
    watch<Watching<DWORD(DWORD, Word, DWORD, DWORD, DWORD), __COUNTER__>>(
        "MsgWaitForMultipleObjectsEx"),
    watch<Watching<DWORD(Word, Word, DWORD, BOOL), __COUNTER__>>("SignalObjectAndWait"),
    watch<Watching<BOOL(Word, Word, DWORD), __COUNTER__>>("SleepConditionVariableCS"),
    watch<Watching<BOOL(Word, Word, DWORD, ULONG), __COUNTER__>>("SleepConditionVariableSRW"),
    watch<Watching<BOOL(Word, Word, SIZE_T, DWORD), __COUNTER__>>("WaitOnAddress"),
    watch<Watching<void(Word), __COUNTER__>>("RtlEnterCriticalSection"),
    watch<Watching<void(Word), __COUNTER__>>("RtlAcquireSRWLockExclusive"),
    watch<Watching<void(Word), __COUNTER__>>("RtlAcquireSRWLockShared"),
    watch<Watching<LONG(Word, BOOL, Word), __COUNTER__>>("NtWaitForSingleObject"),
    watch<Watching<LONG(ULONG, Word, int, BOOL, Word), __COUNTER__>>("NtWaitForMultipleObjects"),
    watch<Watching<void(int), __COUNTER__>>("_lock"),
    watch<Watching<void(Word), __COUNTER__>>("_lock_file"),
    watch<Watching<int(Word), __COUNTER__>>("pthread_mutex_lock"),
    watch<Watching<int(Word, Word), __COUNTER__>>("pthread_mutex_timedlock"),
    watch<Watching<int(Word), __COUNTER__>>("pthread_rwlock_rdlock"),
    watch<Watching<int(Word), __COUNTER__>>("pthread_rwlock_wrlock"),
    watch<Watching<int(Word, Word), __COUNTER__>>("pthread_cond_wait"),
    watch<Watching<int(Word, Word, Word), __COUNTER__>>("pthread_cond_timedwait"),
    watch<Watching<int(Word, Word), __COUNTER__>>("pthread_join"),
    watch<Watching<int(Word), __COUNTER__>>("sem_wait"),
    watch<Watching<int(Word, Word), __COUNTER__>>("sem_timedwait"),
    // Sleeping.
    watch<Watching<void(DWORD), __COUNTER__>>("Sleep"),
    watch<Watching<DWORD(DWORD, BOOL), __COUNTER__>>("SleepEx"),
    watch<Watching<LONG(BOOL, Word), __COUNTER__>>("NtDelayExecution"),
    watch<Watching<LONG(BOOL, Word), __COUNTER__>>("ZwDelayExecution"),
    watch<Watching<void(ULONG), __COUNTER__>>("_sleep"),
    watch<Watching<int(Word, Word), __COUNTER__>>("nanosleep"),
    watch<Watching<int(Word), __COUNTER__>>("usleep"),
    // File, console and device I/O of the system.
    watch<Watching<Word(Word, DWORD, DWORD, Word, DWORD, DWORD, Word), __COUNTER__>>("CreateFileA"),
    watch<Watching<Word(Word, DWORD, DWORD, Word, DWORD, DWORD, Word), __COUNTER__>>("CreateFileW"),
    watch<Watching<Word(Word, DWORD, DWORD, DWORD, Word), __COUNTER__>>("CreateFile2"),
    watch<Watching<BOOL(Word, Word, DWORD, Word, Word), __COUNTER__>>("ReadFile"),
    watch<Watching<BOOL(Word, Word, DWORD, Word, Word), __COUNTER__>>("WriteFile"),
    watch<Watching<BOOL(Word, Word, DWORD, Word, Word), __COUNTER__>>("ReadFileEx"),
    watch<Watching<BOOL(Word, Word, DWORD, Word, Word), __COUNTER__>>("WriteFileEx"),
    watch<Watching<BOOL(Word), __COUNTER__>>("FlushFileBuffers"),
    watch<Watching<BOOL(Word, DWORD, Word, DWORD, Word, DWORD, Word, Word), __COUNTER__>>(
        "DeviceIoControl"),
    watch<Watching<BOOL(Word, Word, DWORD, Word, Word), __COUNTER__>>("ReadConsoleA"),
    watch<Watching<BOOL(Word, Word, DWORD, Word, Word), __COUNTER__>>("ReadConsoleW"),
    watch<Watching<BOOL(Word, Word, DWORD, Word, Word), __COUNTER__>>("WriteConsoleA"),
    watch<Watching<BOOL(Word, Word, DWORD, Word, Word), __COUNTER__>>("WriteConsoleW"),
    watch<Watching<LONG(Word, Word, Word, Word, Word, Word, ULONG, Word, Word), __COUNTER__>>(
        "NtReadFile"),
    watch<Watching<LONG(Word, Word, Word, Word, Word, Word, ULONG, Word, Word), __COUNTER__>>(
        "NtWriteFile"),
    // File I/O of the C runtime on descriptors (_open and its kin take a mode only when they
    // may create the file; a word more is harmless to forward).
    watch<Watching<int(Word, int, int), __COUNTER__>>("_open"),
    watch<Watching<int(Word, int, int), __COUNTER__>>("open"),
    watch<Watching<int(Word, int, int), __COUNTER__>>("_wopen"),
    watch<Watching<int(Word, int, int, int), __COUNTER__>>("_sopen"),
    watch<Watching<int(Word, int, int, int), __COUNTER__>>("_wsopen"),
    watch<Watching<int(int, Word, unsigned), __COUNTER__>>("_read"),
    watch<Watching<int(int, Word, unsigned), __COUNTER__>>("read"),
    watch<Watching<int(int, Word, unsigned), __COUNTER__>>("_write"),
    watch<Watching<int(int, Word, unsigned), __COUNTER__>>("write"),
    watch<Watching<int(int), __COUNTER__>>("_commit"),
    // Streams of the C runtime: opening, closing and flushing them.
    watch<Watching<Word(Word, Word), __COUNTER__>>("fopen"),
    watch<Watching<Word(Word, Word), __COUNTER__>>("_wfopen"),
    watch<Watching<int(Word, Word, Word), __COUNTER__>>("fopen_s"),
    watch<Watching<Word(Word, Word, Word), __COUNTER__>>("freopen"),
    watch<Watching<int(Word), __COUNTER__>>("fflush"),
    watch<Watching<int(Word), __COUNTER__>>("fclose"),
    // Stream output; _flsbuf is where msvcrt's inline putc goes once the buffer is full, the
    // __stdio_common functions are where every printf of the universal runtime goes.
    watch<Watching<std::size_t(Word, std::size_t, std::size_t, Word), __COUNTER__>>("fwrite"),
    watch<Watching<std::size_t(Word, std::size_t, std::size_t, Word), __COUNTER__>>(
        "_fwrite_nolock"),
    watch<Watching<int(Word, Word), __COUNTER__>>("fputs"),
    watch<Watching<int(Word, Word), __COUNTER__>>("fputws"),
    watch<Watching<int(Word), __COUNTER__>>("puts"),
    watch<Watching<int(Word), __COUNTER__>>("_putws"),
    watch<Watching<int(int, Word), __COUNTER__>>("fputc"),
    watch<Watching<int(int, Word), __COUNTER__>>("_fputc_nolock"),
    watch<Watching<int(int, Word), __COUNTER__>>("putc"),
    watch<Watching<int(int), __COUNTER__>>("putchar"),
    watch<Watching<int(int), __COUNTER__>>("_fputchar"),
    watch<Watching<Word(Word, Word), __COUNTER__>>("fputwc"),
    watch<Watching<Word(Word, Word), __COUNTER__>>("_fputwc_nolock"),
    watch<Watching<Word(Word, Word), __COUNTER__>>("putwc"),
    watch<Watching<Word(Word), __COUNTER__>>("_fputwchar"),
    watch<Watching<int(int, Word), __COUNTER__>>("_flsbuf"),
    watch<Watching<Word(Word, Word), __COUNTER__>>("_flswbuf"),
    watch<Watching<void(Word), __COUNTER__>>("perror"),
    watch<Watching<int(Word), __COUNTER__>>("_cputs"),
    watch<Watching<int(int), __COUNTER__>>("_putch"),
    watch<Watching<int(Word, Word), __COUNTER__>>("vprintf"),
    watch<Watching<int(Word, Word, Word), __COUNTER__>>("vfprintf"),
    watch<Watching<int(Word, Word), __COUNTER__>>("vwprintf"),
    watch<Watching<int(Word, Word, Word), __COUNTER__>>("vfwprintf"),
    watch<Watching<int(Word, Word, Word, Word, Word), __COUNTER__>>("__stdio_common_vfprintf"),
    watch<Watching<int(Word, Word, Word, Word, Word), __COUNTER__>>("__stdio_common_vfwprintf"),
    watch<Watching<int(Word, Word, Word, Word, Word), __COUNTER__>>("__stdio_common_vfprintf_s"),
    watch<Watching<int(Word, Word, Word, Word, Word), __COUNTER__>>("__stdio_common_vfwprintf_s"),
    watch<Watching<int(Word, Word, Word, Word, Word), __COUNTER__>>("__stdio_common_vfprintf_p"),
    watch<Watching<int(Word, Word, Word, Word, Word), __COUNTER__>>("__stdio_common_vfwprintf_p"),
    // Stream input; _filbuf is where msvcrt's inline getc goes once the buffer is empty.
    watch<Watching<std::size_t(Word, std::size_t, std::size_t, Word), __COUNTER__>>("fread"),
    watch<Watching<std::size_t(Word, std::size_t, std::size_t, Word), __COUNTER__>>(
        "_fread_nolock"),
    watch<Watching<Word(Word, int, Word), __COUNTER__>>("fgets"),
    watch<Watching<Word(Word, int, Word), __COUNTER__>>("fgetws"),
    watch<Watching<int(Word), __COUNTER__>>("fgetc"),
    watch<Watching<int(Word), __COUNTER__>>("_fgetc_nolock"),
    watch<Watching<int(Word), __COUNTER__>>("getc"),
    watch<Watching<int(), __COUNTER__>>("getchar"),
    watch<Watching<int(), __COUNTER__>>("_fgetchar"),
    watch<Watching<Word(Word), __COUNTER__>>("fgetwc"),
    watch<Watching<Word(Word), __COUNTER__>>("_fgetwc_nolock"),
    watch<Watching<Word(Word), __COUNTER__>>("getwc"),
    watch<Watching<Word(), __COUNTER__>>("_fgetwchar"),
    watch<Watching<Word(Word), __COUNTER__>>("gets"),
    watch<Watching<Word(Word), __COUNTER__>>("_getws"),
    watch<Watching<int(Word), __COUNTER__>>("_filbuf"),
    watch<Watching<Word(Word), __COUNTER__>>("_filwbuf"),
    watch<Watching<int(), __COUNTER__>>("_getch"),
    watch<Watching<int(Word, Word, Word, Word, Word), __COUNTER__>>("__stdio_common_vfscanf"),
    watch<Watching<int(Word, Word, Word, Word, Word), __COUNTER__>>("__stdio_common_vfwscanf"),
    // Sockets.
    watch<Watching<Word(int, int, int), __COUNTER__>>("socket"),
    watch<Watching<int(Word, Word, int), __COUNTER__>>("connect"),
    watch<Watching<Word(Word, Word, Word), __COUNTER__>>("accept"),
    watch<Watching<int(Word, Word, int, int), __COUNTER__>>("send"),
    watch<Watching<int(Word, Word, int, int), __COUNTER__>>("recv"),
    watch<Watching<int(Word, Word, int, int, Word, int), __COUNTER__>>("sendto"),
    watch<Watching<int(Word, Word, int, int, Word, Word), __COUNTER__>>("recvfrom"),
    watch<Watching<int(int, Word, Word, Word, Word), __COUNTER__>>("select"),
    watch<Watching<int(Word, ULONG, int), __COUNTER__>>("WSAPoll"),
    watch<Watching<int(Word, Word, DWORD, Word, DWORD, Word, Word), __COUNTER__>>("WSASend"),
    watch<Watching<int(Word, Word, DWORD, Word, Word, Word, Word), __COUNTER__>>("WSARecv"),
    watch<Watching<int(Word, Word, DWORD, Word, DWORD, Word, int, Word, Word), __COUNTER__>>(
        "WSASendTo"),
    watch<Watching<int(Word, Word, DWORD, Word, Word, Word, Word, Word, Word), __COUNTER__>>(
        "WSARecvFrom"),
    watch<Watching<DWORD(DWORD, Word, BOOL, DWORD, BOOL), __COUNTER__>>("WSAWaitForMultipleEvents"),
    // Starting threads and processes.
    watch<Watching<Word(Word, SIZE_T, Word, Word, DWORD, Word), __COUNTER__>>("CreateThread"),
    watch<Watching<Word(Word, Word, SIZE_T, Word, Word, DWORD, Word), __COUNTER__>>(
        "CreateRemoteThread"),
    watch<Watching<Word(Word, Word, SIZE_T, Word, Word, DWORD, Word, Word), __COUNTER__>>(
        "CreateRemoteThreadEx"),
    watch<Watching<Word(Word, unsigned, Word, Word, unsigned, Word), __COUNTER__>>(
        "_beginthreadex"),
    watch<Watching<Word(Word, unsigned, Word), __COUNTER__>>("_beginthread"),
    watch<Watching<int(Word, Word, Word, Word), __COUNTER__>>("pthread_create"),
    watch<Watching<BOOL(Word, Word, Word, Word, BOOL, DWORD, Word, Word, Word, Word), __COUNTER__>>(
        "CreateProcessA"),
    watch<Watching<BOOL(Word, Word, Word, Word, BOOL, DWORD, Word, Word, Word, Word), __COUNTER__>>(
        "CreateProcessW"),
    watch<Watching<UINT(Word, UINT), __COUNTER__>>("WinExec"),
    watch<Watching<Word(Word, Word, Word, Word, Word, int), __COUNTER__>>("ShellExecuteA"),
    watch<Watching<Word(Word, Word, Word, Word, Word, int), __COUNTER__>>("ShellExecuteW"),
    watch<Watching<BOOL(Word), __COUNTER__>>("ShellExecuteExA"),
    watch<Watching<BOOL(Word), __COUNTER__>>("ShellExecuteExW"),
    watch<Watching<int(Word), __COUNTER__>>("system"),
    watch<Watching<int(Word), __COUNTER__>>("_wsystem"),
    watch<Watching<Word(Word, Word), __COUNTER__>>("_popen"),
    watch<Watching<Word(Word, Word), __COUNTER__>>("_wpopen"),
};

// The functions with a variable parameter list, one to each stand-in of
// RealtimeWatchStandInsWindows.S, in its order: those stand-ins keep every argument register as
// the module set it and jump on, which a C++ function cannot do.
const char* const kVariadicNames[] = {
    "printf", "fprintf", "wprintf",  "fwprintf",  "scanf",   "fscanf",
    "wscanf", "fwscanf", "_cprintf", "_cwprintf", "_spawnl", "_execl",
};
static_assert(std::size(kVariadicNames) == QXHOST_VARIADIC_STAND_INS,
              "one name to each variadic stand-in");

const ImportRedirect* findIn(std::span<const ImportRedirect> redirects, const char* name) noexcept {
    for (const ImportRedirect& candidate : redirects) {
        if (std::strcmp(candidate.name, name) == 0) {
            return &candidate;
        }
    }
    return nullptr;
}

} // namespace

} // namespace qxhost::platform

extern "C" {
// Where each variadic stand-in jumps: the function the loader had bound for its name.
void* qxhostVariadicBound[QXHOST_VARIADIC_STAND_INS];
// The stand-ins themselves, in the order of kVariadicNames.
extern void* const qxhostVariadicStandIns[QXHOST_VARIADIC_STAND_INS];

// Called by a variadic stand-in with its index before it jumps on.
void qxhostNoteVariadicCall(std::uintptr_t index) noexcept {
    qxhost::platform::noteWatched(qxhost::platform::kVariadicNames[index]);
}
}

namespace qxhost::platform {

namespace {

// The redirections of the variadic functions, built once from the two tables above.
struct VariadicRedirects {
    ImportRedirect entries[QXHOST_VARIADIC_STAND_INS];

    VariadicRedirects() noexcept : entries{} {
        for (std::size_t index = 0; index < QXHOST_VARIADIC_STAND_INS; ++index) {
            entries[index] = {kVariadicNames[index], qxhostVariadicStandIns[index],
                              &qxhostVariadicBound[index]};
        }
    }
};

const VariadicRedirects kVariadic;

} // namespace

const ImportRedirect* findWatchedImport(const char* name) noexcept {
    const ImportRedirect* found = findIn(kWatched, name);
    return found != nullptr ? found : findIn(kVariadic.entries, name);
}

void startWatchingCalls() noexcept {
    watchedCount.store(0);
    firstWatched.store(nullptr);
    watchingOn.store(true);
}

WatchedCalls stopWatchingCalls() noexcept {
    watchingOn.store(false);
    return {watchedCount.load(), firstWatched.load()};
}

// The tool's calls in a host call never go through a module's import table: nothing to mark.
HostCallScope::HostCallScope() noexcept = default;

HostCallScope::~HostCallScope() = default;

} // namespace qxhost::platform
