/* Allocations placed against a no-access page (GuardedHeap.c), for the allocation functions
   that stand in for a module's own while a check has guarding on, on the thread that turned
   it on. On Linux those are the functions the tool defines (AllocationCountPosix.c), on
   Windows those the module's import table is pointed at (GuardedHeapWindows.cpp). */
#pragma once

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

enum { kGuardedMallocAlignment = 16 };

/* Blocks taken without asking for zeros hold fill in each 32-bit word (0: zeros). */
void qxhostStartGuarding(int againstStart, uint32_t fill);
void qxhostStopGuarding(void);
/* Whether the calling thread has guarding on. */
int qxhostGuarding(void);
/* Whether block lies in the guarded region (a guarded block, live or freed, or a guard). */
int qxhostIsGuarded(const void* block);
/* A zeroed block against a no-access page, or null when none can be had. */
void* qxhostGuardedAllocate(size_t size, size_t alignment);
/* As qxhostGuardedAllocate, but holding the fill guarding was started with. */
void* qxhostGuardedAllocateUnset(size_t size, size_t alignment);
/* The size asked for a live guarded block; 0 for a freed one. */
size_t qxhostGuardedSize(const void* block);
void qxhostGuardedFree(void* block);
/* Describes a fault at address in the region: which block, and where from it. */
int qxhostDescribeGuardedFault(uintptr_t address, char* text, size_t capacity);

/* What each platform gives the guarded heap (AddressSpacePosix.c, AddressSpaceWindows.c). */
size_t qxhostPageBytes(void);
/* Addresses reserved and no-access, taking no memory; null when none can be had. */
void* qxhostReserveAddresses(uint64_t bytes);
void qxhostReleaseAddresses(void* at, uint64_t bytes);
/* Makes reserved pages readable and writable, holding zeros the first time; 0 on failure. */
int qxhostOpenPages(void* at, size_t bytes);
/* Gives the pages' memory back and leaves them reserved and no-access. */
void qxhostClosePages(void* at, size_t bytes);

#ifdef __cplusplus
}
#endif
