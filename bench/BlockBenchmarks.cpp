// Per-block and per-event costs: event-free blocks of 64 samples in each state (the working
// state is fill/nanfall/64), blocks with 1 to 64 Mode values, and the probe plugin's blocks of
// value events for 2 to 256 pins.

#include "BlockLoop.h"

namespace qxbench {
namespace {

void registerStates() {
    for (const NanfallState state :
         {NanfallState::CountingDown, NanfallState::Asleep, NanfallState::Idle}) {
        benchmark::RegisterBenchmark(
            (std::string("block/") + stateName(state)).c_str(), [state](benchmark::State& run) {
                runBlocks(run, [state] { return stateCase(state, kBlock); });
            });
    }
}

void emptyPluginBlock(benchmark::State& state) {
    runBlocks(state, [] { return emptyPluginCase(); });
}
BENCHMARK(emptyPluginBlock)->Name("block/empty_plugin");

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
