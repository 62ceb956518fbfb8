#pragma once
// A host sample buffer placed between no-access pages, so that a plugin writing outside it
// faults or, where the placement leaves some slack, is caught by the fill pattern around it.

#include "platform/Platform.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace qxhost::validate {

enum class Placement {
    AgainstEnd,   // the buffer ends where the no-access page begins
    AgainstStart, // the buffer begins where the no-access page ends
    Roomy,        // pattern-filled room on both sides, so stray writes are seen, not faulted
};

class SampleBuffer {
public:
    SampleBuffer(std::size_t capacity, Placement placement);
    ~SampleBuffer();
    SampleBuffer(const SampleBuffer&) = delete;
    SampleBuffer& operator=(const SampleBuffer&) = delete;
    SampleBuffer(SampleBuffer&&) = delete;
    SampleBuffer& operator=(SampleBuffer&&) = delete;

    float* data() const { return data_; }
    std::size_t capacity() const { return capacity_; }
    // Fills the buffer with inside and everything around it with the untouched pattern.
    void fill(std::uint32_t inside);
    // Describes the first sample outside the block's blockLength samples that no longer holds
    // what fill put there; empty when there is none.
    std::string strayWrite(std::size_t blockLength, std::uint32_t inside) const;
    // Describes a fault in the no-access page before or after the buffer, naming the sample
    // it would have been; empty for a fault elsewhere.
    std::string guardFault(const platform::MemoryFault& fault) const;
    // Makes the whole buffer no-access: the host has taken it back.
    void withdraw() noexcept { platform::lockGuardedPages(pages_); }
    // Describes a fault anywhere in the buffer's pages, guards included, naming the sample;
    // empty for a fault elsewhere. For a buffer withdrawn.
    std::string withdrawnFault(const platform::MemoryFault& fault) const;

private:
    platform::GuardedPages pages_;
    float* data_ = nullptr;
    std::size_t capacity_;
};

} // namespace qxhost::validate
