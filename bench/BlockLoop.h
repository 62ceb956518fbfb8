#pragma once
// The timed loop shared by every per-block benchmark, so that each measures the same host
// loop around its block.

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

} // namespace qxbench
