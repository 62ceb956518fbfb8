// The fill loops write exactly the run they are given: every sample of it with the exact bits
// of the value, nothing before it and nothing after it, for each length across the loops'
// thresholds and each alignment of the run's start. Overlapping head and tail stores and
// aligned middles are where an off-by-one would hide.

#include "SampleFill.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <memory>
#include <vector>

namespace {

using Fill = void (*)(float* out, std::int32_t count, float value) noexcept;

constexpr std::uint32_t kCanary = 0x12345678u;
// Samples of canary on each side of the run.
constexpr std::int32_t kGuard = 64;
// Start offsets in samples from a 64-byte boundary: every alignment of both store widths.
constexpr std::int32_t kAlignments = 16;
// Every length up to well past the unrolled loop of the widest stores, then a few long runs.
constexpr std::int32_t kShortLengths = 200;
constexpr std::int32_t kLongLengths[] = {255, 256, 257, 1000, 4096, 4099};
// Quiet NaN, a NaN with a payload, infinities and zero: moves must not change a bit.
constexpr std::uint32_t kPatterns[] = {0x7FC00000u, 0x7FC01234u, 0x7F800000u, 0xFF800000u,
                                       0x00000000u};
constexpr std::size_t kCacheLine = 64;

struct Arena {
    explicit Arena(std::int32_t longest)
        : storage(static_cast<std::size_t>(longest + 2 * kGuard + kAlignments) +
                  kCacheLine / sizeof(float)) {}

    // A canaried run of count samples starting offset samples past a cache-line boundary.
    float* prepare(std::int32_t offset, std::int32_t count) {
        std::fill(storage.begin(), storage.end(), std::bit_cast<float>(kCanary));
        void* start = storage.data();
        std::size_t space = storage.size() * sizeof(float);
        base = static_cast<float*>(std::align(kCacheLine, sizeof(float), start, space));
        runBegin = kGuard + offset;
        runEnd = runBegin + std::max(count, 0);
        return base + runBegin;
    }

    // The first sample whose bits are wrong, or -1.
    std::int32_t firstWrong(std::uint32_t pattern) const {
        const std::int32_t end = runEnd + kGuard;
        for (std::int32_t i = 0; i < end; ++i) {
            const bool inRun = i >= runBegin && i < runEnd;
            if (std::bit_cast<std::uint32_t>(base[i]) != (inRun ? pattern : kCanary)) {
                return i - runBegin;
            }
        }
        return -1;
    }

    std::vector<float> storage;
    float* base = nullptr;
    std::int32_t runBegin = 0;
    std::int32_t runEnd = 0;
};

void expectExactRuns(Fill fill, const std::vector<std::int32_t>& lengths) {
    std::int32_t longest = 0;
    for (const std::int32_t length : lengths) {
        longest = std::max(longest, length);
    }
    Arena arena(longest);
    for (const std::uint32_t pattern : kPatterns) {
        for (const std::int32_t length : lengths) {
            for (std::int32_t offset = 0; offset < kAlignments; ++offset) {
                fill(arena.prepare(offset, length), length, std::bit_cast<float>(pattern));
                ASSERT_EQ(arena.firstWrong(pattern), -1)
                    << "length " << length << ", offset " << offset << ", pattern 0x" << std::hex
                    << pattern << ": sample at this index from the run's start is wrong";
            }
        }
    }
}

std::vector<std::int32_t> allLengths() {
    std::vector<std::int32_t> lengths = {-100, -1};
    for (std::int32_t length = 0; length <= kShortLengths; ++length) {
        lengths.push_back(length);
    }
    lengths.insert(lengths.end(), std::begin(kLongLengths), std::end(kLongLengths));
    return lengths;
}

TEST(SampleFillTest, NarrowStoresWriteExactlyTheRun) {
    expectExactRuns(&qx::fillSamplesNarrow, allLengths());
}

#if defined(QX_WIDE_STORES)
TEST(SampleFillTest, WideStoresWriteExactlyTheRun) {
    if (!qx::cpuHasWideStores()) {
        GTEST_SKIP() << "this CPU has no 32-byte stores";
    }
    expectExactRuns(&qx::fillSamplesWide, allLengths());
}
#endif

} // namespace
