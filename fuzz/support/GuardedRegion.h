#pragma once
// Memory between two inaccessible guard pages: the first byte follows a guard page and the
// last byte is followed by one, so an access just outside the region faults at once.

#include <cstddef>

namespace qx::fuzz {

class GuardedRegion {
public:
    // usableBytes must be a multiple of the page size. A reserved region is mapped without
    // backing store: only the pages that are touched take memory.
    explicit GuardedRegion(std::size_t usableBytes, bool reserveOnly = false);
    ~GuardedRegion();
    GuardedRegion(const GuardedRegion&) = delete;
    GuardedRegion& operator=(const GuardedRegion&) = delete;
    GuardedRegion(GuardedRegion&&) = delete;
    GuardedRegion& operator=(GuardedRegion&&) = delete;

    std::byte* begin() const noexcept { return usable; }
    std::byte* end() const noexcept { return usable + usableSize; }
    std::size_t size() const noexcept { return usableSize; }

    static std::size_t pageSize() noexcept;

private:
    std::byte* mapping = nullptr;
    std::byte* usable = nullptr;
    std::size_t usableSize = 0;
    std::size_t mappingSize = 0;
};

} // namespace qx::fuzz
