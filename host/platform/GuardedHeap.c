/* Allocations placed against a no-access page, for the allocation functions that stand in for
   a module's own while a check has guarding on, on the thread that turned it on (GuardedHeap.h).
   Every such block gets pages of its own from one large reserved region, with a no-access
   page on each side, and sits right against the one after it or right after the one before
   it: a read or write past either end of a module's own delay line or table faults at once.
   Freed blocks are made no-access again and never reused, so that a use after free faults
   too. The region is only reserved: pages take memory while a block lives on them.
   A block taken without asking for zeros holds a fill pattern the check chooses rather than
   the zeros fresh pages hold, so that a module reading memory it never wrote shows it. */

/* The C99 formats (%lld) on Windows too. */
#define __USE_MINGW_ANSI_STDIO 1

#include "platform/GuardedHeap.h"

#include <stdatomic.h>
#include <stdio.h>
#include <string.h>

enum {
    kAgainstEnd = 0,
    kAgainstStart = 1,
};

/* 64 GiB of addresses: far more than a check's allocations use. */
static const uint64_t kRegionBytes = 64ULL << 30U;

/* What is known of each page of the region: the first page of the block's usable pages it
   belongs to (guards included), plus one, and for that first page the block itself. */
typedef struct Page {
    uint32_t owner;    /* the owning block's first usable page + 1; 0 for none */
    uint32_t pages;    /* for a block's first page: its usable pages */
    uint64_t size;     /* for a block's first page: the size asked for */
    uint64_t offset;   /* for a block's first page: where in its pages the block starts */
    uint32_t freed;    /* for a block's first page: freed */
    uint32_t reserved; /* padding */
} Page;

static _Thread_local int guardingOn;
static atomic_int placement;
static atomic_uint_least32_t freshFill;
static char* _Atomic region;
static Page* _Atomic pages;
static atomic_uint_least64_t nextPage;
static size_t pageBytes;

static int reserveRegion(void) {
    if (atomic_load(&region) != NULL) {
        return 1;
    }
    pageBytes = qxhostPageBytes();
    /* The table takes memory only where blocks have been placed, as the region does. */
    const uint64_t tableBytes = kRegionBytes / pageBytes * sizeof(Page);
    void* reserved = qxhostReserveAddresses(kRegionBytes);
    void* table = qxhostReserveAddresses(tableBytes);
    if (reserved == NULL || table == NULL) {
        if (reserved != NULL) {
            qxhostReleaseAddresses(reserved, kRegionBytes);
        }
        if (table != NULL) {
            qxhostReleaseAddresses(table, tableBytes);
        }
        return 0;
    }
    char* expected = NULL;
    if (!atomic_compare_exchange_strong(&region, &expected, (char*)reserved)) {
        qxhostReleaseAddresses(reserved, kRegionBytes);
        qxhostReleaseAddresses(table, tableBytes);
        return 1;
    }
    atomic_store(&pages, (Page*)table);
    return 1;
}

/* Makes the table's entries for the pages from first to last writable. */
static int openEntries(uint64_t first, uint64_t last) {
    Page* table = atomic_load(&pages);
    const uintptr_t from = (uintptr_t)&table[first] / pageBytes * pageBytes;
    const uintptr_t to = (uintptr_t)&table[last + 1];
    return qxhostOpenPages((void*)from, (size_t)(to - from));
}

void qxhostStartGuarding(int againstStart, uint32_t fill) {
    atomic_store(&placement, againstStart ? kAgainstStart : kAgainstEnd);
    atomic_store(&freshFill, fill);
    guardingOn = reserveRegion();
}

void qxhostStopGuarding(void) {
    guardingOn = 0;
}

int qxhostGuarding(void) {
    return guardingOn;
}

static uint64_t pageOf(const void* address) {
    return (uint64_t)((const char*)address - atomic_load(&region)) / pageBytes;
}

int qxhostIsGuarded(const void* block) {
    const char* start = atomic_load(&region);
    const char* at = (const char*)block;
    return start != NULL && at >= start && at < start + kRegionBytes;
}

void* qxhostGuardedAllocate(size_t size, size_t alignment) {
    if (alignment < kGuardedMallocAlignment) {
        alignment = kGuardedMallocAlignment;
    }
    const size_t asked = size == 0 ? 1 : size;
    const size_t rounded = (asked + alignment - 1) / alignment * alignment;
    const size_t usable = (rounded + pageBytes - 1) / pageBytes;
    /* A guard page, the usable pages, a guard page. */
    const uint64_t first = atomic_fetch_add(&nextPage, usable + 2) + 1;
    if ((first + usable + 1) * pageBytes > kRegionBytes) {
        return NULL;
    }
    char* base = atomic_load(&region) + first * pageBytes;
    if (!openEntries(first - 1, first + usable) || !qxhostOpenPages(base, usable * pageBytes)) {
        return NULL;
    }
    const size_t offset =
        atomic_load(&placement) == kAgainstStart ? 0 : usable * pageBytes - rounded;
    Page* table = atomic_load(&pages);
    for (uint64_t page = first - 1; page <= first + usable; ++page) {
        table[page].owner = (uint32_t)(first + 1);
    }
    table[first].pages = (uint32_t)usable;
    table[first].size = size;
    table[first].offset = offset;
    table[first].freed = 0;
    return base + offset;
}

void* qxhostGuardedAllocateUnset(size_t size, size_t alignment) {
    unsigned char* block = qxhostGuardedAllocate(size, alignment);
    const uint32_t fill = (uint32_t)atomic_load(&freshFill);
    if (block == NULL || fill == 0) {
        return block;
    }
    /* The pattern in memory order from the block's start: each aligned 32-bit word holds it. */
    unsigned char bytes[sizeof fill];
    memcpy(bytes, &fill, sizeof fill);
    for (size_t i = 0; i < size; ++i) {
        block[i] = bytes[i % sizeof fill];
    }
    return block;
}

/* The block a page of the region belongs to; none for a page no block was placed on, whose
   entry may not even be readable. */
static Page* blockOf(const void* block) {
    Page* table = atomic_load(&pages);
    const uint64_t page = pageOf(block);
    if (page >= atomic_load(&nextPage)) {
        return NULL;
    }
    const uint64_t owner = table[page].owner;
    return owner == 0 ? NULL : &table[owner - 1];
}

size_t qxhostGuardedSize(const void* block) {
    const Page* entry = blockOf(block);
    return entry != NULL && !entry->freed ? entry->size : 0;
}

void qxhostGuardedFree(void* block) {
    Page* entry = blockOf(block);
    if (entry == NULL || entry->freed) {
        return;
    }
    entry->freed = 1;
    char* base = atomic_load(&region) + (uint64_t)(entry - atomic_load(&pages)) * pageBytes;
    qxhostClosePages(base, entry->pages * pageBytes);
}

int qxhostDescribeGuardedFault(uintptr_t address, char* text, size_t capacity) {
    if (!qxhostIsGuarded((const void*)address)) {
        return 0;
    }
    const Page* entry = blockOf((const void*)address);
    if (entry == NULL) {
        return 0;
    }
    const char* base = atomic_load(&region) + (uint64_t)(entry - atomic_load(&pages)) * pageBytes;
    const intptr_t from = (intptr_t)address - (intptr_t)(base + entry->offset);
    const char* what = entry->freed                    ? "after it was freed"
                       : from < 0                      ? "before its start"
                       : (uint64_t)from >= entry->size ? "past its end"
                                                       : "inside it";
    snprintf(text, capacity, "byte %lld of a block of %llu bytes the module allocated, %s",
             (long long)from, (unsigned long long)entry->size, what);
    return 1;
}
