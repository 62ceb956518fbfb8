#pragma once
// A host sample buffer that ends where a no-access page begins, so that a plugin writing or
// reading past the longest block faults at once instead of touching the host's memory.

#include "platform/Platform.h"

#include <cstddef>
#include <span>

namespace qxhost {

class GuardedSamples {
public:
    // Throws std::bad_alloc when the pages cannot be had.
    explicit GuardedSamples(std::size_t capacity);
    ~GuardedSamples();
    GuardedSamples(const GuardedSamples&) = delete;
    GuardedSamples& operator=(const GuardedSamples&) = delete;
    GuardedSamples(GuardedSamples&&) = delete;
    GuardedSamples& operator=(GuardedSamples&&) = delete;

    std::span<float> samples() const { return samples_; }

private:
    platform::GuardedPages pages_;
    std::span<float> samples_;
};

} // namespace qxhost
