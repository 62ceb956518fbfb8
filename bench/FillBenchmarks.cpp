// The fill: Nanfall streaming, one event-free block of N samples per iteration through
// IMpPlugin2::process, next to memset and std::fill_n of the same buffer in the same run.

#include "support/BlockCase.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <bit>
#include <cstring>

namespace qxbench {
namespace {

constexpr std::int64_t kShortestFill = 16;
constexpr std::int64_t kLongestFill = kMaxBlock;
constexpr std::int64_t kFillStep = 4;

void countBytes(benchmark::State& state, std::int64_t samples) {
    state.SetBytesProcessed(state.iterations() * samples * std::int64_t{sizeof(float)});
}

void nanfallFill(benchmark::State& state) {
    const auto samples = static_cast<std::int32_t>(state.range(0));
    std::unique_ptr<BlockCase> block;
    try {
        block = stateCase(NanfallState::Streaming, samples);
    } catch (const std::exception& error) {
        state.SkipWithError(error.what());
        return;
    }
    for (auto _ : state) {
        block->processBlock();
        benchmark::ClobberMemory();
    }
    countBytes(state, samples);
}

void memsetFill(benchmark::State& state) {
    const auto samples = state.range(0);
    auto buffer = std::make_unique<SampleBuffer>();
    float* out = buffer->samples;
    for (auto _ : state) {
        benchmark::DoNotOptimize(out);
        std::memset(out, 0, static_cast<std::size_t>(samples) * sizeof(float));
        benchmark::ClobberMemory();
    }
    countBytes(state, samples);
}

void fillNFill(benchmark::State& state) {
    const auto samples = state.range(0);
    auto buffer = std::make_unique<SampleBuffer>();
    float* out = buffer->samples;
    const float value = std::bit_cast<float>(kPlusInfPattern);
    for (auto _ : state) {
        benchmark::DoNotOptimize(out);
        std::fill_n(out, samples, value);
        benchmark::ClobberMemory();
    }
    countBytes(state, samples);
}

BENCHMARK(nanfallFill)
    ->Name("fill/nanfall")
    ->RangeMultiplier(kFillStep)
    ->Range(kShortestFill, kLongestFill);
BENCHMARK(memsetFill)
    ->Name("fill/memset")
    ->RangeMultiplier(kFillStep)
    ->Range(kShortestFill, kLongestFill);
BENCHMARK(fillNFill)
    ->Name("fill/fill_n")
    ->RangeMultiplier(kFillStep)
    ->Range(kShortestFill, kLongestFill);

} // namespace
} // namespace qxbench
