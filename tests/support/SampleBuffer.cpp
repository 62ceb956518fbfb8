/*
 * Keeps a block of floats between guard samples and checks what was written by bit pattern, since
 * a NaN never equals itself as a float. The constructor fills the whole storage with the canary,
 * then reset() overwrites just the block with the marker. samples() and canariesIntact() read the
 * two regions back, and expectedBlock() builds the vector to compare with samples().
 */
#include "SampleBuffer.h"

#include <bit>
#include <cstring>
#include <iomanip>

namespace qx::test {

std::ostream& operator<<(std::ostream& out, SampleBits sample) {
    const auto flags = out.flags();
    out << "0x" << std::hex << std::uppercase << std::setw(8) << std::setfill('0') << sample.bits;
    out.flags(flags);
    return out;
}

SampleBuffer::SampleBuffer(std::int32_t length)
    : blockLength(length), storage(static_cast<std::size_t>(length) + 2 * kGuardSamples,
                                   std::bit_cast<float>(kCanary.bits)) {
    reset();
}

void SampleBuffer::reset() {
    std::fill_n(block(), blockLength, std::bit_cast<float>(kUntouched.bits));
}

SampleBits SampleBuffer::bitsAt(std::size_t index) const {
    // Read as bits, never as a float value, so no pattern is changed on the way.
    SampleBits sample{};
    std::memcpy(&sample.bits, &storage[index], sizeof sample.bits);
    return sample;
}

std::vector<SampleBits> SampleBuffer::samples() const {
    std::vector<SampleBits> result;
    result.reserve(static_cast<std::size_t>(blockLength));
    for (std::size_t i = 0; i < static_cast<std::size_t>(blockLength); ++i) {
        result.push_back(bitsAt(kGuardSamples + i));
    }
    return result;
}

bool SampleBuffer::canariesIntact() const {
    // For a length of 64 the storage holds 96 samples: guards at 0 to 15 and 80 to 95, the block
    // at 16 to 79.
    const std::size_t afterBlock = kGuardSamples + static_cast<std::size_t>(blockLength);
    for (std::size_t i = 0; i < storage.size(); ++i) {
        const bool guard = i < kGuardSamples || i >= afterBlock;
        if (guard && bitsAt(i) != kCanary) {
            return false;
        }
    }
    return true;
}

std::vector<SampleBits> expectedBlock(std::int32_t blockLength,
                                      const std::vector<SampleRun>& runs) {
    std::vector<SampleBits> result;
    result.reserve(static_cast<std::size_t>(blockLength));
    for (const SampleRun& run : runs) {
        for (std::int32_t i = 0; i < run.count; ++i) {
            result.push_back(SampleBits{run.pattern});
        }
    }
    // Pads with the marker, so one run of 3 in a block of 8 is followed by 5 markers; runs longer
    // than the block are cut to its length.
    result.resize(static_cast<std::size_t>(blockLength), kUntouched);
    return result;
}

} // namespace qx::test
