/* Reserved address space and pages opened and closed in it, for the guarded heap
   (GuardedHeap.h), through VirtualAlloc and VirtualFree: reserved pages are no-access and
   take no memory; committed ones are read-write and zeroed when first touched. */

#include "platform/GuardedHeap.h"

#include <windows.h>

size_t qxhostPageBytes(void) {
    SYSTEM_INFO system;
    GetSystemInfo(&system);
    return system.dwPageSize;
}

void* qxhostReserveAddresses(uint64_t bytes) {
    return VirtualAlloc(NULL, (SIZE_T)bytes, MEM_RESERVE, PAGE_NOACCESS);
}

void qxhostReleaseAddresses(void* at, uint64_t bytes) {
    (void)bytes;
    VirtualFree(at, 0, MEM_RELEASE);
}

int qxhostOpenPages(void* at, size_t bytes) {
    /* Committing pages already committed keeps what they hold. */
    return VirtualAlloc(at, bytes, MEM_COMMIT, PAGE_READWRITE) != NULL;
}

void qxhostClosePages(void* at, size_t bytes) {
    VirtualFree(at, bytes, MEM_DECOMMIT);
}
