// Per-block and per-event costs: event-free blocks of 64 samples in each state (the working
// state is fill/nanfall/64), blocks with 1 to 64 Mode values, each for Nanfall and for the
// floor, and the probe plugin's blocks of value events for 2 to 256 pins.

#include "BlockLoop.h"

namespace qxbench {
namespace {

// Registers the case under name for Nanfall and under floorName(name) for the floor.
void registerCompared(const std::string& name, const CaseMaker& makeCase) {
    for (const Subject subject : {Subject::Nanfall, Subject::Floor}) {
        benchmark::RegisterBenchmark(
            (subject == Subject::Nanfall ? name : floorName(name)).c_str(),
            [makeCase, subject](benchmark::State& run) { runCompared(run, makeCase, subject); });
    }
}

void registerStates() {
    for (const NanfallState state :
         {NanfallState::CountingDown, NanfallState::Asleep, NanfallState::Idle}) {
        registerCompared(std::string("block/") + stateName(state),
                         [state](Subject subject, HostLog* log) {
                             return stateCase(state, kBlock, subject, log);
                         });
    }
}

void emptyPluginBlock(benchmark::State& state) {
    runBlocks(state, [] { return emptyPluginCase(); });
}
BENCHMARK(emptyPluginBlock)->Name("block/empty_plugin");

void registerModeEvents() {
    for (const std::int32_t count : kModeEventCounts) {
        registerCompared("events/" + std::to_string(count), [count](Subject subject, HostLog* log) {
            return modeEventCase(count, subject, log);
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
