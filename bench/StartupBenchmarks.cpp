// Start-up as a host pays it: load the module, MP_GetFactory, create, the first block,
// release, unload; and the same without load and unload.

#include "support/BlockCase.h"

#include <benchmark/benchmark.h>

namespace qxbench {
namespace {

void firstBlock(PluginSession& session) {
    EventList events;
    events.start(0).value(0, kModePin, kModePlusInf);
    session.process(kBlock, events.head());
}

void fullStartup(benchmark::State& state) {
    const std::string path = nanfallModulePath();
    try {
        for (auto _ : state) {
            LoadedModule module(path);
            PluginSession session(module, kNanfallIdentifier);
            firstBlock(session);
        }
    } catch (const std::exception& error) {
        state.SkipWithError(error.what());
        return;
    }
    // Only a module that really goes away at dlclose is loaded anew each time.
    state.SetLabel(LoadedModule::isLoaded(path) ? "stays mapped after unload" : "unloaded");
}

template <Subject Plugin> void createAndRelease(benchmark::State& state) {
    const bool nanfall = Plugin == Subject::Nanfall;
    try {
        const LoadedModule module(nanfall ? nanfallModulePath() : floorModulePath());
        for (auto _ : state) {
            PluginSession session(module, nanfall ? kNanfallIdentifier : kFloorIdentifier);
            firstBlock(session);
        }
    } catch (const std::exception& error) {
        state.SkipWithError(error.what());
    }
}

BENCHMARK(fullStartup)->Name("startup/load_to_unload");
BENCHMARK(createAndRelease<Subject::Nanfall>)->Name("startup/create_to_release");
BENCHMARK(createAndRelease<Subject::Floor>)->Name("floor/startup/create_to_release");

} // namespace
} // namespace qxbench
