// A module's heap blocks placed against a no-access page on Windows. A module reaches its
// allocator through its import table: the C runtime's malloc and its kin (a statically linked
// C++ runtime's operator new calls the imported malloc) and the system heap's HeapAlloc (which
// a statically linked C runtime calls). The counter's walker points those entries at the
// stand-ins below. While a check guards allocations on the calling thread they take the block
// from the guarded heap (GuardedHeap.c); otherwise they forward to the function the loader had
// bound. Every function that frees, resizes or measures a block looks at where it lies first:
// a guarded block never reaches the runtime's own heap, and a block the runtime made (before
// the table was redirected, outside a check's guard, or inside the runtime itself, as strdup's)
// goes back to it as before. A guarded block that is resized stays guarded.

#include "platform/GuardedHeapWindows.h"

#include "platform/AllocationCountWindows.h"
#include "platform/GuardedHeap.h"
#include "platform/Platform.h"

#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

namespace qxhost::platform {

namespace {

using Malloc = void* (*)(std::size_t);
using Calloc = void* (*)(std::size_t, std::size_t);
using Realloc = void* (*)(void*, std::size_t);
using Recalloc = void* (*)(void*, std::size_t, std::size_t);
using Free = void (*)(void*);
using Measure = std::size_t (*)(void*);
using AlignedMalloc = void* (*)(std::size_t, std::size_t);
using AlignedRealloc = void* (*)(void*, std::size_t, std::size_t);
using AlignedRecalloc = void* (*)(void*, std::size_t, std::size_t, std::size_t);
using AlignedMeasure = std::size_t (*)(void*, std::size_t, std::size_t);
using HeapAllocate = LPVOID(WINAPI*)(HANDLE, DWORD, SIZE_T);
using HeapReallocate = LPVOID(WINAPI*)(HANDLE, DWORD, LPVOID, SIZE_T);
using HeapRelease = BOOL(WINAPI*)(HANDLE, DWORD, LPVOID);
using HeapMeasure = SIZE_T(WINAPI*)(HANDLE, DWORD, LPCVOID);

// What the loader had bound each import to, kept by the walker.
Malloc boundMalloc = nullptr;
Calloc boundCalloc = nullptr;
Realloc boundRealloc = nullptr;
Recalloc boundRecalloc = nullptr;
Free boundFree = nullptr;
Measure boundMsize = nullptr;
Realloc boundExpand = nullptr;
AlignedMalloc boundAlignedMalloc = nullptr;
AlignedRealloc boundAlignedRealloc = nullptr;
AlignedRecalloc boundAlignedRecalloc = nullptr;
Free boundAlignedFree = nullptr;
AlignedMeasure boundAlignedMsize = nullptr;
HeapAllocate boundHeapAlloc = nullptr;
HeapReallocate boundHeapReAlloc = nullptr;
HeapRelease boundHeapFree = nullptr;
HeapMeasure boundHeapSize = nullptr;

bool isPowerOfTwo(std::size_t value) noexcept {
    return value != 0 && (value & (value - 1)) == 0;
}

// What a fresh guarded block holds: zeros where the caller asked for them, else the check's
// fill, so that a module reading memory it never wrote shows it.
enum class Fresh { Unset, Zeroed };

void* guardedAllocate(std::size_t size, std::size_t alignment, Fresh fresh) noexcept {
    return fresh == Fresh::Zeroed ? qxhostGuardedAllocate(size, alignment)
                                  : qxhostGuardedAllocateUnset(size, alignment);
}

// A guarded block when the calling thread guards; otherwise, or when the guarded heap has no
// room left, null, and the caller takes the block from the module's own allocator.
void* guardedBlock(std::size_t size, std::size_t alignment, Fresh fresh) noexcept {
    return qxhostGuarding() != 0 ? guardedAllocate(size, alignment, fresh) : nullptr;
}

// count * size, or false when it does not fit.
bool product(std::size_t count, std::size_t size, std::size_t& bytes) noexcept {
    if (size != 0 && count > SIZE_MAX / size) {
        return false;
    }
    bytes = count * size;
    return true;
}

// A guarded block moved into a new guarded one of size bytes; what it grows by holds what a
// fresh block of that kind holds.
void* moveGuarded(void* block, std::size_t size, std::size_t alignment, Fresh fresh) noexcept {
    void* moved = guardedAllocate(size, alignment, fresh);
    if (moved != nullptr) {
        std::memcpy(moved, block, std::min(qxhostGuardedSize(block), size));
        qxhostGuardedFree(block);
    }
    return moved;
}

void* guardingMalloc(std::size_t size) noexcept {
    noteModuleAllocation();
    void* block = guardedBlock(size, kGuardedMallocAlignment, Fresh::Unset);
    return block != nullptr ? block : boundMalloc(size);
}

void* guardingCalloc(std::size_t count, std::size_t size) noexcept {
    noteModuleAllocation();
    std::size_t bytes = 0;
    void* block = product(count, size, bytes)
                      ? guardedBlock(bytes, kGuardedMallocAlignment, Fresh::Zeroed)
                      : nullptr;
    return block != nullptr ? block : boundCalloc(count, size);
}

void* guardingRealloc(void* block, std::size_t size) noexcept {
    noteModuleAllocation();
    if (block != nullptr && qxhostIsGuarded(block) != 0) {
        if (size == 0) {
            qxhostGuardedFree(block); // as the runtime's realloc frees for no bytes
            return nullptr;
        }
        return moveGuarded(block, size, kGuardedMallocAlignment, Fresh::Unset);
    }
    void* fresh =
        block == nullptr ? guardedBlock(size, kGuardedMallocAlignment, Fresh::Unset) : nullptr;
    return fresh != nullptr ? fresh : boundRealloc(block, size);
}

void* guardingRecalloc(void* block, std::size_t count, std::size_t size) noexcept {
    noteModuleAllocation();
    std::size_t bytes = 0;
    if (block != nullptr && qxhostIsGuarded(block) != 0) {
        return product(count, size, bytes)
                   ? moveGuarded(block, bytes, kGuardedMallocAlignment, Fresh::Zeroed)
                   : nullptr;
    }
    void* fresh = block == nullptr && product(count, size, bytes)
                      ? guardedBlock(bytes, kGuardedMallocAlignment, Fresh::Zeroed)
                      : nullptr;
    return fresh != nullptr ? fresh : boundRecalloc(block, count, size);
}

void guardingFree(void* block) noexcept {
    if (block != nullptr && qxhostIsGuarded(block) != 0) {
        qxhostGuardedFree(block);
        return;
    }
    boundFree(block);
}

std::size_t guardingMsize(void* block) noexcept {
    return block != nullptr && qxhostIsGuarded(block) != 0 ? qxhostGuardedSize(block)
                                                           : boundMsize(block);
}

// A guarded block cannot grow or shrink where it is: the runtime's answer for that.
void* guardingExpand(void* block, std::size_t size) noexcept {
    if (block != nullptr && qxhostIsGuarded(block) != 0) {
        errno = ENOMEM;
        return nullptr;
    }
    return boundExpand(block, size);
}

void* guardingAlignedMalloc(std::size_t size, std::size_t alignment) noexcept {
    noteModuleAllocation();
    // An alignment that is no power of two gets the runtime's own refusal.
    void* block = isPowerOfTwo(alignment) ? guardedBlock(size, alignment, Fresh::Unset) : nullptr;
    return block != nullptr ? block : boundAlignedMalloc(size, alignment);
}

void* guardingAlignedRealloc(void* block, std::size_t size, std::size_t alignment) noexcept {
    noteModuleAllocation();
    if (block != nullptr && qxhostIsGuarded(block) != 0 && isPowerOfTwo(alignment)) {
        if (size == 0) {
            qxhostGuardedFree(block);
            return nullptr;
        }
        return moveGuarded(block, size, alignment, Fresh::Unset);
    }
    void* fresh = block == nullptr && isPowerOfTwo(alignment)
                      ? guardedBlock(size, alignment, Fresh::Unset)
                      : nullptr;
    return fresh != nullptr ? fresh : boundAlignedRealloc(block, size, alignment);
}

void* guardingAlignedRecalloc(void* block, std::size_t count, std::size_t size,
                              std::size_t alignment) noexcept {
    noteModuleAllocation();
    std::size_t bytes = 0;
    const bool fits = product(count, size, bytes) && isPowerOfTwo(alignment);
    if (block != nullptr && qxhostIsGuarded(block) != 0) {
        return fits ? moveGuarded(block, bytes, alignment, Fresh::Zeroed) : nullptr;
    }
    void* fresh =
        block == nullptr && fits ? guardedBlock(bytes, alignment, Fresh::Zeroed) : nullptr;
    return fresh != nullptr ? fresh : boundAlignedRecalloc(block, count, size, alignment);
}

void guardingAlignedFree(void* block) noexcept {
    if (block != nullptr && qxhostIsGuarded(block) != 0) {
        qxhostGuardedFree(block);
        return;
    }
    boundAlignedFree(block);
}

std::size_t guardingAlignedMsize(void* block, std::size_t alignment, std::size_t offset) noexcept {
    return block != nullptr && qxhostIsGuarded(block) != 0
               ? qxhostGuardedSize(block)
               : boundAlignedMsize(block, alignment, offset);
}

LPVOID WINAPI guardingHeapAlloc(HANDLE heap, DWORD flags, SIZE_T size) noexcept {
    noteModuleAllocation();
    const Fresh fresh = (flags & HEAP_ZERO_MEMORY) != 0 ? Fresh::Zeroed : Fresh::Unset;
    void* block = guardedBlock(size, kGuardedMallocAlignment, fresh);
    return block != nullptr ? block : boundHeapAlloc(heap, flags, size);
}

LPVOID WINAPI guardingHeapReAlloc(HANDLE heap, DWORD flags, LPVOID block, SIZE_T size) noexcept {
    noteModuleAllocation();
    if (block != nullptr && qxhostIsGuarded(block) != 0) {
        if ((flags & HEAP_REALLOC_IN_PLACE_ONLY) != 0) {
            ::SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return nullptr;
        }
        const Fresh fresh = (flags & HEAP_ZERO_MEMORY) != 0 ? Fresh::Zeroed : Fresh::Unset;
        return moveGuarded(block, size, kGuardedMallocAlignment, fresh);
    }
    return boundHeapReAlloc(heap, flags, block, size);
}

BOOL WINAPI guardingHeapFree(HANDLE heap, DWORD flags, LPVOID block) noexcept {
    if (block != nullptr && qxhostIsGuarded(block) != 0) {
        qxhostGuardedFree(block);
        return TRUE;
    }
    return boundHeapFree(heap, flags, block);
}

SIZE_T WINAPI guardingHeapSize(HANDLE heap, DWORD flags, LPCVOID block) noexcept {
    return block != nullptr && qxhostIsGuarded(block) != 0 ? qxhostGuardedSize(block)
                                                           : boundHeapSize(heap, flags, block);
}

template <typename Function>
ImportRedirect standIn(const char* name, Function replacement, Function& bound) noexcept {
    return {name, reinterpret_cast<void*>(replacement), reinterpret_cast<void**>(&bound)};
}

const ImportRedirect kGuarding[] = {
    standIn<Malloc>("malloc", guardingMalloc, boundMalloc),
    standIn<Calloc>("calloc", guardingCalloc, boundCalloc),
    standIn<Realloc>("realloc", guardingRealloc, boundRealloc),
    standIn<Recalloc>("_recalloc", guardingRecalloc, boundRecalloc),
    standIn<Free>("free", guardingFree, boundFree),
    standIn<Measure>("_msize", guardingMsize, boundMsize),
    standIn<Realloc>("_expand", guardingExpand, boundExpand),
    standIn<AlignedMalloc>("_aligned_malloc", guardingAlignedMalloc, boundAlignedMalloc),
    standIn<AlignedRealloc>("_aligned_realloc", guardingAlignedRealloc, boundAlignedRealloc),
    standIn<AlignedRecalloc>("_aligned_recalloc", guardingAlignedRecalloc, boundAlignedRecalloc),
    standIn<Free>("_aligned_free", guardingAlignedFree, boundAlignedFree),
    standIn<AlignedMeasure>("_aligned_msize", guardingAlignedMsize, boundAlignedMsize),
    standIn<HeapAllocate>("HeapAlloc", guardingHeapAlloc, boundHeapAlloc),
    standIn<HeapReallocate>("HeapReAlloc", guardingHeapReAlloc, boundHeapReAlloc),
    standIn<HeapRelease>("HeapFree", guardingHeapFree, boundHeapFree),
    standIn<HeapMeasure>("HeapSize", guardingHeapSize, boundHeapSize),
};

} // namespace

std::span<const ImportRedirect> guardedHeapRedirects() noexcept {
    return kGuarding;
}

bool canGuardAllocations() noexcept {
    return true;
}

} // namespace qxhost::platform
