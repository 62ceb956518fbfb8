// Counts instructions rather than time: run under valgrind --tool=callgrind
// --collect-atstart=no, it processes each measured block a fixed number of times between a
// reset and a dump of the counters, so each dump holds exactly those blocks. The counts stay
// the same from run to run on a busy machine. Outside valgrind the markers do nothing.

#include "support/BlockCase.h"

#include <valgrind/callgrind.h>

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>
#include <exception>
#include <stdexcept>

namespace qxbench {
namespace {

// Blocks per dump; the report divides by it.
constexpr int kCountedBlocks = 1000;
constexpr int kCountedStartups = 20;
constexpr std::int32_t kFillLengths[] = {16, 64, 256, 1024, 4096};

template <class Work> void count(const std::string& name, int times, Work&& work) {
    work(); // the first run faults in pages and binds symbols; it is not counted
    CALLGRIND_ZERO_STATS;
    CALLGRIND_TOGGLE_COLLECT;
    for (int i = 0; i < times; ++i) {
        work();
    }
    CALLGRIND_TOGGLE_COLLECT;
    CALLGRIND_DUMP_STATS_AT(name.c_str());
    std::printf("%s %d\n", name.c_str(), times);
}

void countBlocks(const std::string& name, BlockCase& block) {
    count(name, kCountedBlocks, [&block] { block.processBlock(); });
    if (const std::string error = block.stateStillHeld(); !error.empty()) {
        throw std::runtime_error(name + " left the measured state: " + error);
    }
}

// Counts the case on Nanfall and on the floor, once the floor has behaved exactly as Nanfall.
void countCompared(const std::string& name, const CaseMaker& makeCase) {
    if (const std::string differs = floorDiffers(makeCase); !differs.empty()) {
        throw std::runtime_error(name + ": " + differs);
    }
    countBlocks(name, *makeCase(Subject::Nanfall, nullptr));
    countBlocks(floorName(name), *makeCase(Subject::Floor, nullptr));
}

void countFills() {
    auto buffer = std::make_unique<SampleBuffer>();
    float* out = buffer->samples;
    const float value = std::bit_cast<float>(kPlusInfPattern);
    for (const std::int32_t samples : kFillLengths) {
        const std::string length = std::to_string(samples);
        countCompared("fill/nanfall/" + length, [samples](Subject subject, HostLog* log) {
            return stateCase(NanfallState::Streaming, samples, subject, log);
        });
        count("fill/memset/" + length, kCountedBlocks, [out, samples] {
            std::memset(out, 0, static_cast<std::size_t>(samples) * sizeof(float));
        });
        count("fill/fill_n/" + length, kCountedBlocks,
              [out, samples, value] { std::fill_n(out, samples, value); });
    }
}

void countBlocksAndEvents() {
    for (const NanfallState state :
         {NanfallState::CountingDown, NanfallState::Asleep, NanfallState::Idle}) {
        countCompared(std::string("block/") + stateName(state),
                      [state](Subject subject, HostLog* log) {
                          return stateCase(state, kBlock, subject, log);
                      });
    }
    countBlocks("block/empty_plugin", *emptyPluginCase());
    for (const std::int32_t events : kModeEventCounts) {
        countCompared("events/" + std::to_string(events), [events](Subject subject, HostLog* log) {
            return modeEventCase(events, subject, log);
        });
    }
    for (const std::int32_t pins : kProbePinCounts) {
        for (const std::int32_t events : {0, kProbeEventsPerBlock}) {
            countBlocks("pins/" + std::to_string(pins) + "/events:" + std::to_string(events),
                        *probeCase(pins, events));
        }
    }
}

void countStartup() {
    const std::string path = nanfallModulePath();
    const auto firstBlock = [](PluginSession& session) {
        EventList events;
        events.start(0).value(0, kModePin, kModePlusInf);
        session.process(kBlock, events.head());
    };
    count("startup/load_to_unload", kCountedStartups, [&path, &firstBlock] {
        LoadedModule module(path);
        PluginSession session(module, kNanfallIdentifier);
        firstBlock(session);
    });
    const LoadedModule module(path);
    count("startup/create_to_release", kCountedStartups, [&module, &firstBlock] {
        PluginSession session(module, kNanfallIdentifier);
        firstBlock(session);
    });
    const LoadedModule floorModule(floorModulePath());
    count(floorName("startup/create_to_release"), kCountedStartups, [&floorModule, &firstBlock] {
        PluginSession session(floorModule, kFloorIdentifier);
        firstBlock(session);
    });
}

} // namespace
} // namespace qxbench

int main() {
    try {
        qxbench::countStartup();
        qxbench::countFills();
        qxbench::countBlocksAndEvents();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "qx_bench_count: %s\n", error.what());
        return 1;
    }
    return 0;
}
