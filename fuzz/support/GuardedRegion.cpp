/*
 * Maps the usable bytes plus a page on each side with no access, then opens only the middle, so
 * the outer pages stay guards.
 */
#include "GuardedRegion.h"

#include <stdexcept>
#include <sys/mman.h>
#include <unistd.h>

namespace qx::fuzz {

std::size_t GuardedRegion::pageSize() noexcept {
    return static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}

GuardedRegion::GuardedRegion(std::size_t usableBytes, bool reserveOnly) : usableSize(usableBytes) {
    const std::size_t page = pageSize();
    if (usableBytes == 0 || usableBytes % page != 0) {
        throw std::invalid_argument("a guarded region spans whole pages");
    }
    // With 4096-byte pages, 8192 usable bytes map 16384.
    mappingSize = usableBytes + 2 * page;
    const int flags = MAP_PRIVATE | MAP_ANONYMOUS | (reserveOnly ? MAP_NORESERVE : 0);
    void* const base = mmap(nullptr, mappingSize, PROT_NONE, flags, -1, 0);
    if (base == MAP_FAILED) {
        throw std::runtime_error("cannot map a guarded region");
    }
    mapping = static_cast<std::byte*>(base);
    usable = mapping + page;
    if (mprotect(usable, usableSize, PROT_READ | PROT_WRITE) != 0) {
        // A throwing constructor never reaches the destructor, so the mapping must be undone here.
        munmap(mapping, mappingSize);
        throw std::runtime_error("cannot open a guarded region");
    }
}

GuardedRegion::~GuardedRegion() {
    munmap(mapping, mappingSize);
}

} // namespace qx::fuzz
