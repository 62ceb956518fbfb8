#pragma once
// The store loops behind Nanfall's fill: one 32-bit pattern into a run of samples, bit for bit.
// Short runs take a few unaligned stores from both ends; longer ones an unaligned store at the
// head, aligned stores through the middle and unaligned stores that end exactly at the last
// sample. Stores may overlap; they write the same bits, and nothing outside the run is
// touched. No test per sample: the loops count stores, never samples.

#include <algorithm>
#include <cstddef>
#include <cstdint>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
// Stores of 32 bytes exist on x86-64 CPUs with AVX; which loop runs is chosen once, from
// what the running CPU offers (the module is built for baseline x86-64).
#define QX_WIDE_STORES 1
#include <immintrin.h>
#endif

namespace qx {

#if defined(QX_WIDE_STORES)

namespace samplefill {

// Counted in the type of pointer offsets, so that every offset below is computed in it.
inline constexpr std::ptrdiff_t kNarrowLanes = 4; // floats per 16-byte store
inline constexpr std::ptrdiff_t kWideLanes = 8;   // floats per 32-byte store
inline constexpr std::ptrdiff_t kUnroll = 4;      // stores per turn of the main loops

// The first address above out, at most lanes samples on, that is a multiple of the store
// width, so that the main loop's stores never straddle a cache line.
inline float* alignedAbove(float* out, std::ptrdiff_t lanes) noexcept {
    const auto sample = reinterpret_cast<std::uintptr_t>(out) / sizeof(float);
    const auto misplaced =
        static_cast<std::ptrdiff_t>(sample & static_cast<std::uintptr_t>(lanes - 1));
    return out + (lanes - misplaced);
}

} // namespace samplefill

// Writes value's exact bits into the count samples from out, nothing for count <= 0, with the
// 16-byte stores that every x86-64 CPU has.
inline void fillSamplesNarrow(float* out, std::int32_t count, float value) noexcept {
    using namespace samplefill;
    if (count < kNarrowLanes) {
        for (std::int32_t i = 0; i < count; ++i) {
            out[i] = value;
        }
        return;
    }
    const __m128 pattern = _mm_set1_ps(value);
    float* const end = out + count;
    if (count <= 2 * kNarrowLanes) {
        _mm_storeu_ps(out, pattern);
        _mm_storeu_ps(end - kNarrowLanes, pattern);
        return;
    }
    if (count <= 4 * kNarrowLanes) {
        _mm_storeu_ps(out, pattern);
        _mm_storeu_ps(out + kNarrowLanes, pattern);
        _mm_storeu_ps(end - 2 * kNarrowLanes, pattern);
        _mm_storeu_ps(end - kNarrowLanes, pattern);
        return;
    }
    _mm_storeu_ps(out, pattern);
    float* at = alignedAbove(out, kNarrowLanes);
    for (; end - at >= kUnroll * kNarrowLanes; at += kUnroll * kNarrowLanes) {
        _mm_store_ps(at, pattern);
        _mm_store_ps(at + kNarrowLanes, pattern);
        _mm_store_ps(at + 2 * kNarrowLanes, pattern);
        _mm_store_ps(at + 3 * kNarrowLanes, pattern);
    }
    // Fewer than kUnroll stores are left; these end at the last sample.
    _mm_storeu_ps(end - 4 * kNarrowLanes, pattern);
    _mm_storeu_ps(end - 3 * kNarrowLanes, pattern);
    _mm_storeu_ps(end - 2 * kNarrowLanes, pattern);
    _mm_storeu_ps(end - kNarrowLanes, pattern);
}

// The same with 32-byte stores. Only for code compiled for AVX, which runs only where
// cpuHasWideStores() said yes.
__attribute__((target("avx"))) inline void fillSamplesWide(float* out, std::int32_t count,
                                                           float value) noexcept {
    using namespace samplefill;
    if (count < kWideLanes) {
        fillSamplesNarrow(out, count, value);
        return;
    }
    const __m256 pattern = _mm256_set1_ps(value);
    float* const end = out + count;
    if (count <= 2 * kWideLanes) {
        _mm256_storeu_ps(out, pattern);
        _mm256_storeu_ps(end - kWideLanes, pattern);
        return;
    }
    if (count <= 4 * kWideLanes) {
        _mm256_storeu_ps(out, pattern);
        _mm256_storeu_ps(out + kWideLanes, pattern);
        _mm256_storeu_ps(end - 2 * kWideLanes, pattern);
        _mm256_storeu_ps(end - kWideLanes, pattern);
        return;
    }
    if (count <= 8 * kWideLanes) {
        _mm256_storeu_ps(out, pattern);
        _mm256_storeu_ps(out + kWideLanes, pattern);
        _mm256_storeu_ps(out + 2 * kWideLanes, pattern);
        _mm256_storeu_ps(out + 3 * kWideLanes, pattern);
        _mm256_storeu_ps(end - 4 * kWideLanes, pattern);
        _mm256_storeu_ps(end - 3 * kWideLanes, pattern);
        _mm256_storeu_ps(end - 2 * kWideLanes, pattern);
        _mm256_storeu_ps(end - kWideLanes, pattern);
        return;
    }
    _mm256_storeu_ps(out, pattern);
    float* at = alignedAbove(out, kWideLanes);
    for (; end - at >= kUnroll * kWideLanes; at += kUnroll * kWideLanes) {
        _mm256_store_ps(at, pattern);
        _mm256_store_ps(at + kWideLanes, pattern);
        _mm256_store_ps(at + 2 * kWideLanes, pattern);
        _mm256_store_ps(at + 3 * kWideLanes, pattern);
    }
    // Fewer than kUnroll stores are left; these end at the last sample.
    _mm256_storeu_ps(end - 4 * kWideLanes, pattern);
    _mm256_storeu_ps(end - 3 * kWideLanes, pattern);
    _mm256_storeu_ps(end - 2 * kWideLanes, pattern);
    _mm256_storeu_ps(end - kWideLanes, pattern);
}

// Whether the CPU has 32-byte stores and the OS keeps their registers. Asked once.
inline bool cpuHasWideStores() noexcept {
    static const bool hasWide = [] {
        __builtin_cpu_init(); // may run during load, before the runtime asked the CPU
        return __builtin_cpu_supports("avx") != 0;
    }();
    return hasWide;
}

#else

inline void fillSamplesNarrow(float* out, std::int32_t count, float value) noexcept {
    std::fill_n(out, count, value);
}

#endif

} // namespace qx
