/* Reserved address space and pages opened and closed in it, for the guarded heap
   (GuardedHeap.h), through mmap and mprotect. */

#define _GNU_SOURCE
#include "platform/GuardedHeap.h"

#include <sys/mman.h>
#include <unistd.h>

size_t qxhostPageBytes(void) {
    return (size_t)sysconf(_SC_PAGESIZE);
}

void* qxhostReserveAddresses(uint64_t bytes) {
    void* reserved =
        mmap(NULL, (size_t)bytes, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    return reserved == MAP_FAILED ? NULL : reserved;
}

void qxhostReleaseAddresses(void* at, uint64_t bytes) {
    munmap(at, (size_t)bytes);
}

int qxhostOpenPages(void* at, size_t bytes) {
    return mprotect(at, bytes, PROT_READ | PROT_WRITE) == 0;
}

void qxhostClosePages(void* at, size_t bytes) {
    mmap(at, bytes, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_FIXED, -1, 0);
}
