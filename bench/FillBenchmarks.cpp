// The fill: Nanfall streaming, one event-free block of N samples per iteration through
// IMpPlugin2::process, next to the floor's and to memset and std::fill_n of the same buffer
// in the same run.

#include "BlockLoop.h"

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

template <Subject Plugin> void streamingFill(benchmark::State& state) {
    const auto samples = static_cast<std::int32_t>(state.range(0));
    runCompared(
        state,
        [samples](Subject subject, HostLog* log) {
            return stateCase(NanfallState::Streaming, samples, subject, log);
        },
        Plugin);
}

// The same buffer as the plugin's, through the same host loop.
template <class Fill> void bareFill(benchmark::State& state, Fill&& fill) {
    const auto samples = static_cast<std::int32_t>(state.range(0));
    std::unique_ptr<BlockCase> block;
    try {
        block = stateCase(NanfallState::Idle, samples);
    } catch (const std::exception& error) {
        state.SkipWithError(error.what());
        return;
    }
    float* out = block->session.samples();
    for (auto _ : state) {
        benchmark::DoNotOptimize(out);
        fill(out, samples);
        benchmark::ClobberMemory();
    }
    countBytes(state, samples);
}

void memsetFill(benchmark::State& state) {
    bareFill(state, [](float* out, std::int32_t samples) {
        std::memset(out, 0, static_cast<std::size_t>(samples) * sizeof(float));
    });
}

void fillNFill(benchmark::State& state) {
    bareFill(state, [](float* out, std::int32_t samples) {
        std::fill_n(out, samples, std::bit_cast<float>(kPlusInfPattern));
    });
}

BENCHMARK(streamingFill<Subject::Nanfall>)
    ->Name("fill/nanfall")
    ->RangeMultiplier(kFillStep)
    ->Range(kShortestFill, kLongestFill);
BENCHMARK(streamingFill<Subject::Floor>)
    ->Name("floor/fill/nanfall")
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
