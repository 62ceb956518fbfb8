// Per-block and per-event costs: event-free blocks of 64 samples in each state, blocks with
// 1 to 64 Mode values, and the probe plugin's blocks of value events for 2 to 256 pins.

#include "support/BlockCase.h"

#include <benchmark/benchmark.h>

#include <functional>

namespace qxbench {
namespace {

using CaseMaker = std::function<std::unique_ptr<BlockCase>()>;

void runBlocks(benchmark::State& state, const CaseMaker& makeCase) {
    std::unique_ptr<BlockCase> block;
    try {
        block = makeCase();
    } catch (const std::exception& error) {
        state.SkipWithError(error.what());
        return;
    }
    std::int64_t blocksLeft = block->blocksBeforeRefill();
    for (auto _ : state) {
        block->processBlock();
        benchmark::ClobberMemory();
        if (--blocksLeft == 0) {
            // Once in tens of millions of blocks, untimed: the countdown must not run out.
            state.PauseTiming();
            block->session.refillCountdown();
            blocksLeft = block->blocksBeforeRefill();
            state.ResumeTiming();
        }
    }
}

void registerStates() {
    for (const NanfallState state : {NanfallState::Streaming, NanfallState::CountingDown,
                                     NanfallState::Asleep, NanfallState::Idle}) {
        benchmark::RegisterBenchmark(
            (std::string("block/") + stateName(state)).c_str(), [state](benchmark::State& run) {
                runBlocks(run, [state] { return stateCase(state, kBlock); });
            });
    }
}

void registerModeEvents() {
    for (const std::int32_t count : kModeEventCounts) {
        benchmark::RegisterBenchmark(("events/" + std::to_string(count)).c_str(),
                                     [count](benchmark::State& run) {
                                         runBlocks(run, [count] { return modeEventCase(count); });
                                     });
    }
}

void registerPinLookups() {
    for (const std::int32_t pins : kProbePinCounts) {
        for (const std::int32_t events : {0, kProbeEventsPerBlock}) {
            benchmark::RegisterBenchmark(
                ("pins/" + std::to_string(pins) + "/events:" + std::to_string(events)).c_str(),
                [pins, events](benchmark::State& run) {
                    runBlocks(run, [pins, events] { return probeCase(pins, events); });
                });
        }
    }
}

const bool registered = [] {
    registerStates();
    registerModeEvents();
    registerPinLookups();
    return true;
}();

} // namespace
} // namespace qxbench
