// Counts the heap allocations that loaded modules make while a check has counting on, and
// watches for the calls a real-time thread must not make while watching is on. Each module
// reaches the allocator and the system through its import table; loadModule points the table's
// entries for these at the functions below, which note the call and forward to the function the
// loader had bound. The tool's own calls are not seen: what a check measures is the module.
// What a module does without an import (a statically linked runtime's own spin or user-space
// lock, a system call made directly) is not seen either.

#include "platform/AllocationCountWindows.h"
#include "platform/GuardedHeapWindows.h"
#include "platform/Platform.h"

#include <windows.h>

#include <atomic>
#include <bit>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <span>

namespace qxhost::platform {

namespace {

std::atomic<bool> countingOn{false};
std::atomic<std::uint64_t> allocationCount{0};
std::atomic<bool> watchingOn{false};
std::atomic<std::uint64_t> watchedCount{0};
std::atomic<const char*> firstWatched{nullptr};

// A counting stand-in for one allocation function. All x64 functions share one calling
// convention, so one template serves the C runtime's and the system's functions alike.
template <typename Signature, int Slot> struct Counting;

template <typename Result, typename... Arguments, int Slot>
struct Counting<Result(Arguments...), Slot> {
    using Function = Result (*)(Arguments...);
    static inline Function bound = nullptr;

    static Result call(Arguments... arguments) {
        noteModuleAllocation();
        return bound(arguments...);
    }
};

// A watching stand-in for a function a real-time thread must not call.
template <typename Signature, int Slot> struct Watching;

template <typename Result, typename... Arguments, int Slot>
struct Watching<Result(Arguments...), Slot> {
    using Function = Result (*)(Arguments...);
    static inline Function bound = nullptr;
    static inline const char* name = nullptr;

    static Result call(Arguments... arguments) {
        if (watchingOn.load(std::memory_order_relaxed) &&
            watchedCount.fetch_add(1, std::memory_order_relaxed) == 0) {
            firstWatched.store(name);
        }
        return bound(arguments...);
    }
};

using Redirect = ImportRedirect;

template <typename Counter> Redirect redirect(const char* name) noexcept {
    return {name, reinterpret_cast<void*>(&Counter::call),
            reinterpret_cast<void**>(&Counter::bound)};
}

// Everything else through which a module can take memory from a heap: malloc and its kin, and
// the system heap's HeapAlloc, are pointed at the guarding stand-ins, which count as well.
const Redirect kRedirects[] = {
    redirect<Counting<void*(std::size_t, std::size_t, std::size_t), 5>>("_aligned_offset_malloc"),
    redirect<Counting<char*(const char*), 7>>("_strdup"),
    redirect<Counting<char*(const char*), 8>>("strdup"),
    redirect<Counting<wchar_t*(const wchar_t*), 9>>("_wcsdup"),
    redirect<Counting<HLOCAL(UINT, SIZE_T), 12>>("LocalAlloc"),
    redirect<Counting<HGLOBAL(UINT, SIZE_T), 13>>("GlobalAlloc"),
    redirect<Counting<LPVOID(LPVOID, SIZE_T, DWORD, DWORD), 14>>("VirtualAlloc"),
};

template <typename Watcher> Redirect watch(const char* name) noexcept {
    Watcher::name = name;
    return {name, reinterpret_cast<void*>(&Watcher::call),
            reinterpret_cast<void**>(&Watcher::bound)};
}

using Word = std::uintptr_t;

// Locks and waits, sleeping, file and socket I/O, starting threads and processes. Every
// argument of these is passed as a machine word or a pointer, so that the stand-ins forward
// them whatever their declared types.
const Redirect kWatched[] = {
    watch<Watching<void(Word), 0>>("EnterCriticalSection"),
    watch<Watching<void(Word), 1>>("AcquireSRWLockExclusive"),
    watch<Watching<void(Word), 2>>("AcquireSRWLockShared"),
    watch<Watching<DWORD(Word, DWORD), 3>>("WaitForSingleObject"),
    watch<Watching<DWORD(Word, DWORD, BOOL), 4>>("WaitForSingleObjectEx"),
    watch<Watching<DWORD(DWORD, Word, BOOL, DWORD), 5>>("WaitForMultipleObjects"),
    watch<Watching<DWORD(DWORD, Word, BOOL, DWORD, BOOL), 6>>("WaitForMultipleObjectsEx"),
    watch<Watching<BOOL(Word, Word, DWORD), 7>>("SleepConditionVariableCS"),
    watch<Watching<BOOL(Word, Word, DWORD, ULONG), 8>>("SleepConditionVariableSRW"),
    watch<Watching<void(DWORD), 9>>("Sleep"),
    watch<Watching<DWORD(DWORD, BOOL), 10>>("SleepEx"),
    watch<Watching<Word(Word, DWORD, DWORD, Word, DWORD, DWORD, Word), 11>>("CreateFileA"),
    watch<Watching<Word(Word, DWORD, DWORD, Word, DWORD, DWORD, Word), 12>>("CreateFileW"),
    watch<Watching<BOOL(Word, Word, DWORD, Word, Word), 13>>("ReadFile"),
    watch<Watching<BOOL(Word, Word, DWORD, Word, Word), 14>>("WriteFile"),
    watch<Watching<BOOL(Word), 15>>("FlushFileBuffers"),
    watch<Watching<Word(Word, SIZE_T, Word, Word, DWORD, Word), 16>>("CreateThread"),
    watch<Watching<Word(Word, unsigned, Word, Word, unsigned, Word), 17>>("_beginthreadex"),
    watch<Watching<Word(Word, unsigned, Word), 18>>("_beginthread"),
    watch<Watching<BOOL(Word, Word, Word, Word, BOOL, DWORD, Word, Word, Word, Word), 19>>(
        "CreateProcessA"),
    watch<Watching<BOOL(Word, Word, Word, Word, BOOL, DWORD, Word, Word, Word, Word), 20>>(
        "CreateProcessW"),
    watch<Watching<Word(Word, Word), 21>>("fopen"),
    watch<Watching<Word(Word, Word), 22>>("_wfopen"),
    watch<Watching<std::size_t(Word, std::size_t, std::size_t, Word), 23>>("fread"),
    watch<Watching<std::size_t(Word, std::size_t, std::size_t, Word), 24>>("fwrite"),
    watch<Watching<int(Word, Word), 25>>("fputs"),
    watch<Watching<int(Word), 26>>("puts"),
    watch<Watching<int(Word), 27>>("fflush"),
    watch<Watching<int(Word), 28>>("fclose"),
    watch<Watching<int(int, Word, unsigned), 29>>("_read"),
    watch<Watching<int(int, Word, unsigned), 30>>("_write"),
    watch<Watching<Word(int, int, int), 31>>("socket"),
    watch<Watching<int(Word, Word, int), 32>>("connect"),
    watch<Watching<int(Word, Word, int, int), 33>>("send"),
    watch<Watching<int(Word, Word, int, int), 34>>("recv"),
    watch<Watching<int(Word), 35>>("pthread_mutex_lock"),
    watch<Watching<int(Word, Word), 36>>("pthread_cond_wait"),
    watch<Watching<int(Word, Word, Word, Word), 37>>("pthread_create"),
    watch<Watching<int(Word, Word), 38>>("pthread_join"),
    watch<Watching<int(Word), 39>>("sem_wait"),
    watch<Watching<int(Word, Word), 40>>("nanosleep"),
};

const Redirect* findIn(std::span<const Redirect> redirects, const char* name) noexcept {
    for (const Redirect& candidate : redirects) {
        if (std::strcmp(candidate.name, name) == 0) {
            return &candidate;
        }
    }
    return nullptr;
}

const Redirect* findRedirect(const char* name) noexcept {
    const Redirect* found = findIn(guardedHeapRedirects(), name);
    if (found == nullptr) {
        found = findIn(kRedirects, name);
    }
    return found != nullptr ? found : findIn(kWatched, name);
}

void redirectSlot(ULONG_PTR& slot, const Redirect& redirect) noexcept {
    auto* const target = std::bit_cast<void*>(slot);
    if (target == redirect.replacement) {
        return; // the same module loaded again: its table is already redirected
    }
    if (*redirect.bound == nullptr) {
        *redirect.bound = target;
    } else if (*redirect.bound != target) {
        return; // bound to another runtime's function than the counter forwards to
    }
    DWORD previous = 0;
    if (::VirtualProtect(&slot, sizeof slot, PAGE_READWRITE, &previous) == 0) {
        return;
    }
    slot = std::bit_cast<ULONG_PTR>(redirect.replacement);
    ::VirtualProtect(&slot, sizeof slot, previous, &previous);
}

} // namespace

void noteModuleAllocation() noexcept {
    if (countingOn.load(std::memory_order_relaxed)) {
        allocationCount.fetch_add(1, std::memory_order_relaxed);
    }
}

void countAllocationsOf(void* module) noexcept {
    auto* base = static_cast<std::uint8_t*>(module);
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* headers = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& imports =
        headers->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (imports.VirtualAddress == 0 || imports.Size == 0) {
        return;
    }
    for (const auto* library =
             reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress);
         library->Name != 0; ++library) {
        // The names come from the lookup table; the slots the code calls through are the
        // address table, which the loader has filled.
        const DWORD namesAt =
            library->OriginalFirstThunk != 0 ? library->OriginalFirstThunk : library->FirstThunk;
        const auto* names = reinterpret_cast<const IMAGE_THUNK_DATA*>(base + namesAt);
        auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + library->FirstThunk);
        for (; names->u1.AddressOfData != 0; ++names, ++slots) {
            if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) {
                continue;
            }
            const auto* byName =
                reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
            if (const Redirect* found = findRedirect(reinterpret_cast<const char*>(byName->Name))) {
                redirectSlot(slots->u1.Function, *found);
            }
        }
    }
}

void startCountingAllocations() noexcept {
    allocationCount.store(0);
    countingOn.store(true);
}

std::uint64_t stopCountingAllocations() noexcept {
    countingOn.store(false);
    return allocationCount.load();
}

bool canCountAllocations() noexcept {
    return true;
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

} // namespace qxhost::platform
