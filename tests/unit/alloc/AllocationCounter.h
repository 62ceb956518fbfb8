#pragma once
// Counts the heap allocations made while a scope is open. This binary replaces the global
// operator new (every form) and, on glibc without a sanitizer, malloc, calloc and realloc.

#include <cstdint>

namespace qx::unit {

// True when malloc and its kin are counted too, not only operator new.
bool mallocIsCounted() noexcept;

class AllocationScope {
public:
    AllocationScope() noexcept;
    ~AllocationScope();
    AllocationScope(const AllocationScope&) = delete;
    AllocationScope& operator=(const AllocationScope&) = delete;
    AllocationScope(AllocationScope&&) = delete;
    AllocationScope& operator=(AllocationScope&&) = delete;

    // Allocations since the scope opened.
    std::int64_t count() const noexcept;

private:
    std::int64_t atStart;
};

} // namespace qx::unit
