#pragma once
// The timed loop shared by every per-block benchmark, so that each measures the same host
// loop around its block. A case that Nanfall and the floor share is first run on both, and
// measured only when the floor behaved exactly as Nanfall.

#include "support/BlockCase.h"

#include <benchmark/benchmark.h>

#include <exception>
#include <memory>

namespace qxbench {

template <class MakeCase> void runBlocks(benchmark::State& state, MakeCase&& makeCase) {
    std::unique_ptr<BlockCase> block;
    try {
        block = makeCase();
    } catch (const std::exception& error) {
        state.SkipWithError(error.what());
        return;
    }
    // Counting down, the countdown must not run out: once in tens of millions of blocks it is
    // refilled, untimed. The other cases start at 0 and, counting below it, never refill.
    std::int64_t blocksLeft = block->blocksBeforeRefill();
    for (auto _ : state) {
        block->processBlock();
        benchmark::ClobberMemory();
        if (--blocksLeft == 0) {
            state.PauseTiming();
            block->session.refillCountdown();
            blocksLeft = block->blocksBeforeRefill();
            state.ResumeTiming();
        }
    }
    state.SetBytesProcessed(state.iterations() * block->sampleCount * std::int64_t{sizeof(float)});
    if (const std::string error = block->stateStillHeld(); !error.empty()) {
        state.SkipWithError(("left the measured state: " + error).c_str());
    }
}

// Measures makeCase on subject, after the comparison of Nanfall with the floor on it.
inline void runCompared(benchmark::State& state, const CaseMaker& makeCase, Subject subject) {
    std::string differs;
    try {
        differs = floorDiffers(makeCase);
    } catch (const std::exception& error) {
        differs = error.what();
    }
    if (!differs.empty()) {
        state.SkipWithError(differs.c_str());
        return;
    }
    runBlocks(state, [&makeCase, subject] { return makeCase(subject, nullptr); });
}

} // namespace qxbench
