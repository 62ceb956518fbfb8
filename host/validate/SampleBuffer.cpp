/*
 * Allocates pages with no-access guards around them and places a run of float samples inside,
 * against one guard or with room on both sides. Two kinds of evidence show an access outside the
 * samples: a changed fill pattern, found by scanning after the call, or a memory fault, whose
 * address is turned back into a sample index. The scan only means something after a fill with the
 * same inside pattern. The samples' position is fixed at construction, and both kinds of report
 * count from it, so indexes before the buffer are negative.
 */
#include "validate/SampleBuffer.h"

#include "output/SamplePatterns.h"

#include <algorithm>
#include <cstring>

namespace qxhost::validate {

namespace {

// Hosts hand out buffers aligned for vector stores; so does this one, which may leave a few
// samples of slack between the buffer's end and the no-access page.
constexpr std::size_t kAlignment = 32;
// Reserved on both sides whatever the placement. It is also a multiple of the alignment: 64 floats
// are 256 bytes, eight times 32, so stepping over it keeps the alignment of the page start.
constexpr std::size_t kRoomSamples = 64;

// Compares bits, not float values: a NaN is unequal even to itself, and -0.0 equals 0.0, so a
// float comparison would misjudge both.
std::uint32_t patternAt(const float* sample) {
    std::uint32_t pattern = 0;
    std::memcpy(&pattern, sample, sizeof pattern);
    return pattern;
}

} // namespace

SampleBuffer::SampleBuffer(std::size_t capacity, Placement placement)
    : pages_(platform::allocateGuardedPages((capacity + 2 * kRoomSamples) * sizeof(float) +
                                            kAlignment)),
      capacity_(capacity) {
    auto* first = reinterpret_cast<float*>(pages_.usable);
    const std::size_t total = pages_.usableBytes / sizeof(float);
    switch (placement) {
    case Placement::AgainstStart:
        data_ = first;
        break;
    case Placement::AgainstEnd: {
        // Back from the end by the capacity, then down to the alignment: a whole number of
        // samples, since floats are aligned to their size.
        float* const start = first + (total - capacity);
        // With 4096 usable bytes from an aligned address and a capacity of 100, start is float
        // 924, byte 3696, which is 16 past a multiple of 32. The buffer moves down 4 samples to
        // float 920 and ends 4 samples short of the guard. The slack is at most 7 samples.
        const std::size_t past = reinterpret_cast<std::uintptr_t>(start) & (kAlignment - 1);
        data_ = start - past / sizeof(float);
        break;
    }
    case Placement::Roomy:
        data_ = first + kRoomSamples;
        break;
    }
}

SampleBuffer::~SampleBuffer() {
    platform::freeGuardedPages(pages_);
}

void SampleBuffer::fill(std::uint32_t inside) {
    auto* first = reinterpret_cast<float*>(pages_.usable);
    const std::size_t total = pages_.usableBytes / sizeof(float);
    // The whole usable range comes first, slack included; the buffer's own pattern then overwrites
    // its part, so the order matters.
    std::fill(first, first + total, sampleOf(kUntouchedPattern));
    std::fill(data_, data_ + capacity_, sampleOf(inside));
}

// The inside value must be the one last given to fill. A write that stores the very pattern
// already there goes unseen.
std::string SampleBuffer::strayWrite(std::size_t blockLength, std::uint32_t inside) const {
    const auto* first = reinterpret_cast<const float*>(pages_.usable);
    const float* last = first + pages_.usableBytes / sizeof(float);
    for (const float* sample = first; sample < last; ++sample) {
        const std::ptrdiff_t index = sample - data_;
        if (index >= 0 && static_cast<std::size_t>(index) < blockLength) {
            continue;
        }
        // For a block of 64 in a buffer of 512, samples 64 to 511 must still hold inside, while -1
        // and 512 must hold the untouched pattern.
        const bool inBuffer = index >= 0 && static_cast<std::size_t>(index) < capacity_;
        const std::uint32_t expected = inBuffer ? inside : kUntouchedPattern;
        if (patternAt(sample) != expected) {
            return "sample " + std::to_string(index) + " written, outside the block of " +
                   std::to_string(blockLength) + " samples (buffer of " +
                   std::to_string(capacity_) + ")";
        }
    }
    return {};
}

namespace {

const char* accessName(platform::MemoryFault::Access access) {
    return access == platform::MemoryFault::Access::Read    ? "read"
           : access == platform::MemoryFault::Access::Write ? "written"
                                                            : "touched";
}

// The sample an access at address would have touched, counted from the buffer's first.
std::ptrdiff_t sampleAt(std::uintptr_t address, const float* data) {
    const auto offset = static_cast<std::ptrdiff_t>(address) -
                        static_cast<std::ptrdiff_t>(reinterpret_cast<std::uintptr_t>(data));
    const auto width = static_cast<std::ptrdiff_t>(sizeof(float));
    // Rounds down for negative offsets too, where plain division would round towards zero and name
    // sample 0. Offsets -1 to -4 give -1, and -5 gives (-5 - 4 + 1) / 4 = -2.
    return offset >= 0 ? offset / width : (offset - width + 1) / width;
}

} // namespace

std::string SampleBuffer::withdrawnFault(const platform::MemoryFault& fault) const {
    const auto base = reinterpret_cast<std::uintptr_t>(pages_.base);
    // Once withdrawn, the usable pages fault like the guards, so the whole allocation counts here,
    // not just its edges.
    if (fault.address < base || fault.address >= base + pages_.totalBytes) {
        return {};
    }
    return "sample " + std::to_string(sampleAt(fault.address, data_)) + " " +
           accessName(fault.access) + " of a buffer of " + std::to_string(capacity_) +
           " samples the host had taken back";
}

std::string SampleBuffer::guardFault(const platform::MemoryFault& fault) const {
    const auto base = reinterpret_cast<std::uintptr_t>(pages_.base);
    const auto usable = reinterpret_cast<std::uintptr_t>(pages_.usable);
    const std::uintptr_t usableEnd = usable + pages_.usableBytes;
    // The ranges are half open: the byte at usableEnd already belongs to the guard after. A fault
    // inside the usable pages is in neither range and gives an empty text.
    const bool before = fault.address >= base && fault.address < usable;
    const bool after = fault.address >= usableEnd && fault.address < base + pages_.totalBytes;
    if (!before && !after) {
        return {};
    }
    return "sample " + std::to_string(sampleAt(fault.address, data_)) + " " +
           accessName(fault.access) + ", a fault at the no-access page " +
           (after ? "after" : "before") + " the buffer of " + std::to_string(capacity_) +
           " samples";
}

} // namespace qxhost::validate
