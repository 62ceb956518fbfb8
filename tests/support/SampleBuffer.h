#pragma once
// A host-side sample buffer for one audio pin, with canaries before and after the block. The
// block starts out holding a marker pattern, so a test sees exactly which samples the module
// wrote, bit for bit, and any write outside the block.

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <vector>

namespace qx::test {

// A sample's 32-bit pattern; printed in hex so a mismatch shows the bits.
struct SampleBits {
    std::uint32_t bits;
    bool operator==(const SampleBits&) const = default;
};
std::ostream& operator<<(std::ostream& out, SampleBits sample);

// Neither pattern is one the module may write, nor a NaN.
inline constexpr SampleBits kUntouched{0x3F2A5A5Au};
inline constexpr SampleBits kCanary{0x5EEDCAFEu};

class SampleBuffer {
public:
    explicit SampleBuffer(std::int32_t length);

    // The block as the module receives it through setBuffer.
    float* block() noexcept { return storage.data() + kGuardSamples; }
    std::int32_t length() const noexcept { return blockLength; }

    // Puts the marker back into every sample of the block.
    void reset();
    std::vector<SampleBits> samples() const;
    // True when no sample before or after the block was written.
    bool canariesIntact() const;

private:
    static constexpr std::size_t kGuardSamples = 16;
    SampleBits bitsAt(std::size_t index) const;

    std::int32_t blockLength;
    std::vector<float> storage;
};

// A block of blockLength samples: the given runs, in order from sample 0, then the marker.
struct SampleRun {
    std::int32_t count;
    std::uint32_t pattern;
};
std::vector<SampleBits> expectedBlock(std::int32_t blockLength, const std::vector<SampleRun>& runs);

} // namespace qx::test
