/* Counts heap allocations while a check has counting on. Without sanitizers the tool itself
   defines the allocation functions: the executable comes first in symbol lookup, so every
   library and every loaded module allocates through them, and they forward to the C library's
   own allocator. Sanitizers own these functions, so under them their allocation hooks count.
   Only the thread that turned counting on is counted: what the tool itself allocates on other
   threads (recording a host call that came from a thread of the module's, say) is not the
   processing call's doing. */

#include "platform/GuardedHeap.h"

#include <errno.h>
#include <stdatomic.h>
#include <stddef.h>
#include <stdint.h>
#include <string.h>
#include <unistd.h>

static _Thread_local int countingOn;
static atomic_uint_least64_t allocationCount;

static void noteAllocation(void) {
    if (countingOn != 0) {
        atomic_fetch_add_explicit(&allocationCount, 1, memory_order_relaxed);
    }
}

void qxhostStartCountingAllocations(void) {
    atomic_store(&allocationCount, 0);
    countingOn = 1;
}

uint64_t qxhostStopCountingAllocations(void) {
    countingOn = 0;
    return atomic_load(&allocationCount);
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)

int __sanitizer_install_malloc_and_free_hooks(void (*onAllocate)(const volatile void*, size_t),
                                              void (*onFree)(const volatile void*));

static void countSanitizedAllocation(const volatile void* block, size_t size) {
    (void)block;
    (void)size;
    noteAllocation();
}

static void ignoreFree(const volatile void* block) {
    (void)block;
}

int qxhostCanCountAllocations(void) {
    return __sanitizer_install_malloc_and_free_hooks(countSanitizedAllocation, ignoreFree) != 0;
}

/* The sanitizer owns the allocator: no block can be placed by the tool. */
int qxhostCanGuardAllocations(void) {
    return 0;
}

#else

void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* block, size_t size);
void* __libc_memalign(size_t alignment, size_t size);
void* __libc_valloc(size_t size);
void* __libc_pvalloc(size_t size);
void __libc_free(void* block);

enum { kMallocAlignment = kGuardedMallocAlignment };

int qxhostCanCountAllocations(void) {
    return 1;
}

int qxhostCanGuardAllocations(void) {
    return 1;
}

__attribute__((visibility("default"))) void* malloc(size_t size) {
    noteAllocation();
    return qxhostGuarding() ? qxhostGuardedAllocateUnset(size, kMallocAlignment)
                            : __libc_malloc(size);
}

__attribute__((visibility("default"))) void* calloc(size_t count, size_t size) {
    noteAllocation();
    if (qxhostGuarding()) {
        /* Fresh pages hold zeros already. */
        return size != 0 && count > SIZE_MAX / size
                   ? NULL
                   : qxhostGuardedAllocate(count * size, kMallocAlignment);
    }
    return __libc_calloc(count, size);
}

__attribute__((visibility("default"))) void* realloc(void* block, size_t size) {
    noteAllocation();
    if (block != NULL && qxhostIsGuarded(block)) {
        void* moved = qxhostGuarding() ? qxhostGuardedAllocateUnset(size, kMallocAlignment)
                                       : __libc_malloc(size);
        if (moved != NULL) {
            const size_t kept = qxhostGuardedSize(block);
            memcpy(moved, block, kept < size ? kept : size);
            qxhostGuardedFree(block);
        }
        return moved;
    }
    if (block == NULL && qxhostGuarding()) {
        return qxhostGuardedAllocateUnset(size, kMallocAlignment);
    }
    return __libc_realloc(block, size);
}

__attribute__((visibility("default"))) void free(void* block) {
    if (block != NULL && qxhostIsGuarded(block)) {
        qxhostGuardedFree(block);
        return;
    }
    __libc_free(block);
}

static void* aligned(size_t alignment, size_t size) {
    return qxhostGuarding() ? qxhostGuardedAllocateUnset(size, alignment)
                            : __libc_memalign(alignment, size);
}

__attribute__((visibility("default"))) void* memalign(size_t alignment, size_t size) {
    noteAllocation();
    return aligned(alignment, size);
}

__attribute__((visibility("default"))) void* aligned_alloc(size_t alignment, size_t size) {
    noteAllocation();
    return aligned(alignment, size);
}

__attribute__((visibility("default"))) void* valloc(size_t size) {
    noteAllocation();
    return qxhostGuarding() ? qxhostGuardedAllocateUnset(size, (size_t)sysconf(_SC_PAGESIZE))
                            : __libc_valloc(size);
}

__attribute__((visibility("default"))) void* pvalloc(size_t size) {
    noteAllocation();
    return qxhostGuarding() ? qxhostGuardedAllocateUnset(size, (size_t)sysconf(_SC_PAGESIZE))
                            : __libc_pvalloc(size);
}

__attribute__((visibility("default"))) int posix_memalign(void** out, size_t alignment,
                                                          size_t size) {
    if (alignment % sizeof(void*) != 0 || (alignment & (alignment - 1)) != 0) {
        return EINVAL;
    }
    noteAllocation();
    void* block = aligned(alignment, size);
    if (block == NULL) {
        return ENOMEM;
    }
    *out = block;
    return 0;
}

#endif
