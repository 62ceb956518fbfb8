/*
 * Counts heap allocations made anywhere in the process while at least one AllocationScope is open.
 * The global new and delete operators are replaced, and where glibc is used without a sanitizer so
 * are malloc, calloc and realloc; they report to one running total before they allocate. A scope
 * remembers the total at its start and returns the difference, so scopes can nest and the total is
 * never set back.
 */
#include "alloc/AllocationCounter.h"

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

#if defined(_WIN32)
#include <malloc.h> // _aligned_malloc, _aligned_free
#endif

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) ||                         \
    __has_feature(memory_sanitizer)
// The test for __has_feature has to enclose its use, because a compiler that lacks it could not
// parse the condition.
#define QX_UNDER_SANITIZER 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define QX_UNDER_SANITIZER 1
#endif
// glibc's own allocator stays reachable under these names, so malloc can be replaced by a
// counting one; a sanitizer brings its own malloc, which is left alone.
#if defined(__GLIBC__) && !defined(QX_UNDER_SANITIZER)
#define QX_COUNT_MALLOC 1
#endif

namespace {

// These three are initialised at compile time, so they are ready even when another file's static
// initialiser allocates first.
std::atomic<bool> counting{false};
std::atomic<std::int64_t> allocations{0};
std::atomic<int> openScopes{0};

// Must not allocate itself: it is called from inside malloc and would recurse. Relaxed order is
// enough, as the counter guards no other data.
void note() noexcept {
    if (counting.load(std::memory_order_relaxed)) {
        allocations.fetch_add(1, std::memory_order_relaxed);
    }
}

void* allocate(std::size_t size) {
    note();
    // A request for 0 bytes takes 1, because new has to return a non-null pointer and a null from
    // malloc then means failure.
    void* block = std::malloc(size == 0 ? 1 : size);
    if (block == nullptr) {
        throw std::bad_alloc();
    }
    return block;
}

void* allocateAligned(std::size_t size, std::align_val_t alignment) {
    note();
    const auto align = static_cast<std::size_t>(alignment);
    // Rounds up to a multiple of the alignment, as aligned_alloc asks for: 20 bytes at 16 become
    // (20 + 15) / 16 * 16 = 32. A size of 0 stays 0 here and takes one alignment unit below.
    const std::size_t rounded = (size + align - 1) / align * align;
#if defined(_WIN32)
    void* block = _aligned_malloc(rounded == 0 ? align : rounded, align);
#else
    void* block = std::aligned_alloc(align, rounded == 0 ? align : rounded);
#endif
    if (block == nullptr) {
        throw std::bad_alloc();
    }
    return block;
}

// Memory from _aligned_malloc may only go back through _aligned_free, so the aligned forms of
// delete come here and the others use free.
void releaseAligned(void* block) noexcept {
#if defined(_WIN32)
    _aligned_free(block);
#else
    std::free(block);
#endif
}

} // namespace

namespace qx::unit {

bool mallocIsCounted() noexcept {
#if defined(QX_COUNT_MALLOC)
    return true;
#else
    return false;
#endif
}

AllocationScope::AllocationScope() noexcept : atStart(allocations.load()) {
    openScopes.fetch_add(1);
    counting.store(true);
}

AllocationScope::~AllocationScope() {
    // fetch_sub returns the value before the subtraction, so 1 means the last open scope; an inner
    // scope sees 2 or more and leaves counting on.
    if (openScopes.fetch_sub(1) == 1) {
        counting.store(false);
    }
}

// Can be read while the scope is open; it includes allocations of other threads and of scopes
// nested inside.
std::int64_t AllocationScope::count() const noexcept {
    return allocations.load() - atStart;
}

} // namespace qx::unit

// NOLINTBEGIN(misc-new-delete-overloads): every form is replaced, as a set.
void* operator new(std::size_t size) {
    return allocate(size);
}
void* operator new[](std::size_t size) {
    return allocate(size);
}
void* operator new(std::size_t size, const std::nothrow_t& /*tag*/) noexcept {
    // The exception has to be caught here: leaving a noexcept function with it would end the
    // program.
    try {
        return allocate(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t& /*tag*/) noexcept {
    try {
        return allocate(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new(std::size_t size, std::align_val_t alignment) {
    return allocateAligned(size, alignment);
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
    return allocateAligned(size, alignment);
}
void* operator new(std::size_t size, std::align_val_t alignment,
                   const std::nothrow_t& /*tag*/) noexcept {
    try {
        return allocateAligned(size, alignment);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, std::align_val_t alignment,
                     const std::nothrow_t& /*tag*/) noexcept {
    try {
        return allocateAligned(size, alignment);
    } catch (...) {
        return nullptr;
    }
}

void operator delete(void* block) noexcept {
    std::free(block);
}
void operator delete[](void* block) noexcept {
    std::free(block);
}
void operator delete(void* block, std::size_t /*size*/) noexcept {
    std::free(block);
}
void operator delete[](void* block, std::size_t /*size*/) noexcept {
    std::free(block);
}
// The language calls this form when a constructor throws after a nothrow new.
void operator delete(void* block, const std::nothrow_t& /*tag*/) noexcept {
    std::free(block);
}
void operator delete[](void* block, const std::nothrow_t& /*tag*/) noexcept {
    std::free(block);
}
void operator delete(void* block, std::align_val_t /*alignment*/) noexcept {
    releaseAligned(block);
}
void operator delete[](void* block, std::align_val_t /*alignment*/) noexcept {
    releaseAligned(block);
}
void operator delete(void* block, std::size_t /*size*/, std::align_val_t /*alignment*/) noexcept {
    releaseAligned(block);
}
void operator delete[](void* block, std::size_t /*size*/, std::align_val_t /*alignment*/) noexcept {
    releaseAligned(block);
}
void operator delete(void* block, std::align_val_t /*alignment*/,
                     const std::nothrow_t& /*tag*/) noexcept {
    releaseAligned(block);
}
void operator delete[](void* block, std::align_val_t /*alignment*/,
                       const std::nothrow_t& /*tag*/) noexcept {
    releaseAligned(block);
}
// NOLINTEND(misc-new-delete-overloads)

#if defined(QX_COUNT_MALLOC)
extern "C" {
// The replacements below must call these names; calling malloc from malloc would never end.
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* block, std::size_t size);

// free stays glibc's own: every block here comes from glibc's allocator.
void* malloc(std::size_t size) noexcept {
    note();
    return __libc_malloc(size);
}
void* calloc(std::size_t count, std::size_t size) noexcept {
    note();
    return __libc_calloc(count, size);
}
// Counts each call, even one that resizes the block in place.
void* realloc(void* block, std::size_t size) noexcept {
    note();
    return __libc_realloc(block, size);
}
}
#endif
