// Counts the heap allocations that loaded modules make while a check has counting on. Each module
// reaches the allocator and the system through its import table; loadModule points the table's
// entries for these at the functions below, which note the call and forward to the function the
// loader had bound, and those of the functions a real-time thread must not call at the
// stand-ins of RealtimeWatchWindows.cpp. The tool's own calls are not seen: what a check
// measures is the module.
// What a module does without an import (a statically linked runtime's own spin or user-space
// lock, a system call made directly) is not seen either.

#include "platform/AllocationCountWindows.h"
#include "platform/Platform.h"
#include "platform/RealtimeWatchWindows.h"

#include <windows.h>

#include <atomic>
#include <bit>
#include <cstdint>
#include <cstring>
#include <iterator>

namespace qxhost::platform {

namespace {

std::atomic<bool> countingOn{false};
std::atomic<std::uint64_t> allocationCount{0};

void noteAllocation() noexcept {
    if (countingOn.load(std::memory_order_relaxed)) {
        allocationCount.fetch_add(1, std::memory_order_relaxed);
    }
}

// A counting stand-in for one allocation function. All x64 functions share one calling
// convention, so one template serves the C runtime's and the system's functions alike.
template <typename Signature, int Slot> struct Counting;

template <typename Result, typename... Arguments, int Slot>
struct Counting<Result(Arguments...), Slot> {
    using Function = Result (*)(Arguments...);
    static inline Function bound = nullptr;

    static Result call(Arguments... arguments) {
        noteAllocation();
        return bound(arguments...);
    }
};

template <typename Counter> ImportRedirect redirect(const char* name) noexcept {
    return {name, reinterpret_cast<void*>(&Counter::call),
            reinterpret_cast<void**>(&Counter::bound)};
}

// Everything through which a module can take memory from a heap.
const ImportRedirect kRedirects[] = {
    redirect<Counting<void*(std::size_t), 0>>("malloc"),
    redirect<Counting<void*(std::size_t, std::size_t), 1>>("calloc"),
    redirect<Counting<void*(void*, std::size_t), 2>>("realloc"),
    redirect<Counting<void*(void*, std::size_t, std::size_t), 3>>("_recalloc"),
    redirect<Counting<void*(std::size_t, std::size_t), 4>>("_aligned_malloc"),
    redirect<Counting<void*(std::size_t, std::size_t, std::size_t), 5>>("_aligned_offset_malloc"),
    redirect<Counting<void*(void*, std::size_t, std::size_t), 6>>("_aligned_realloc"),
    redirect<Counting<char*(const char*), 7>>("_strdup"),
    redirect<Counting<char*(const char*), 8>>("strdup"),
    redirect<Counting<wchar_t*(const wchar_t*), 9>>("_wcsdup"),
    redirect<Counting<LPVOID(HANDLE, DWORD, SIZE_T), 10>>("HeapAlloc"),
    redirect<Counting<LPVOID(HANDLE, DWORD, LPVOID, SIZE_T), 11>>("HeapReAlloc"),
    redirect<Counting<HLOCAL(UINT, SIZE_T), 12>>("LocalAlloc"),
    redirect<Counting<HGLOBAL(UINT, SIZE_T), 13>>("GlobalAlloc"),
    redirect<Counting<LPVOID(LPVOID, SIZE_T, DWORD, DWORD), 14>>("VirtualAlloc"),
};

// The allocation functions' stand-ins first, then those of the watch of real-time calls.
const ImportRedirect* findRedirect(const char* name) noexcept {
    for (const ImportRedirect& candidate : kRedirects) {
        if (std::strcmp(candidate.name, name) == 0) {
            return &candidate;
        }
    }
    return findWatchedImport(name);
}

void redirectSlot(ULONG_PTR& slot, const ImportRedirect& redirect) noexcept {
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
            if (const ImportRedirect* found =
                    findRedirect(reinterpret_cast<const char*>(byName->Name))) {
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

// A module's blocks come from the C runtime's heap, which the tool cannot place.
bool canGuardAllocations() noexcept {
    return false;
}

void startGuardingAllocations(bool, std::uint32_t) noexcept {}

void stopGuardingAllocations() noexcept {}

std::string describeGuardedFault(std::uintptr_t) {
    return {};
}

} // namespace qxhost::platform
