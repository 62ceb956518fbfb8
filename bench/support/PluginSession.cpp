/*
 * Creates a plugin through a module's factory, drives it into a state with event blocks, and
 * judges that state from outside. The evidence is the bit patterns in the output buffer, the
 * host's count of sleep requests and the last streaming flag it was given. One buffer serves all
 * blocks of a session, so the check and the logged runs refill it with a marker pattern to tell
 * new output from old.
 */
#include "PluginSession.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <stdexcept>

namespace qxbench {

namespace {

constexpr std::int32_t kSubType = 0;
// What the buffer holds before a checked block: no pattern the plugin writes.
constexpr std::uint32_t kUntouchedPattern = 0x12345678u;

// Bits are compared rather than float values, so a sample counts only if it holds exactly this
// pattern.
std::int32_t countWritten(const float* samples, std::int32_t count, std::uint32_t pattern) {
    std::int32_t written = 0;
    for (std::int32_t i = 0; i < count; ++i) {
        written += std::bit_cast<std::uint32_t>(samples[i]) == pattern ? 1 : 0;
    }
    return written;
}

} // namespace

const char* stateName(NanfallState state) noexcept {
    switch (state) {
    case NanfallState::Streaming:
        return "working";
    case NanfallState::CountingDown:
        return "counting_down";
    case NanfallState::Asleep:
        return "asleep";
    case NanfallState::Idle:
        return "idle";
    }
    return "unknown";
}

// Plain new leaves the samples uninitialized, where make_unique would zero the whole buffer. If
// creation fails below, the destructor does not run, but host and buffer are members and are still
// cleaned up.
PluginSession::PluginSession(const LoadedModule& module, const char16_t* identifier, HostLog* log)
    : host(kEndlessCountdown, log), buffer(new SampleBuffer) {
    if (log != nullptr) {
        // Compared runs see every write from the first block on.
        std::fill_n(buffer->samples, kMaxBlock, std::bit_cast<float>(kUntouchedPattern));
    }
    qx::IMpUnknown* created = nullptr;
    if (module.factory().instantiate(identifier, kSubType, &host, &created) != qx::ResultOk ||
        created == nullptr) {
        throw std::runtime_error("the factory creates no such plugin");
    }
    void* view = nullptr;
    const qx::MpResult answer = created->queryInterface(&qx::kIidPlugin2, &view);
    // The queried view holds its own reference, so the first one can go on success and on failure
    // alike.
    created->release();
    if (answer != qx::ResultOk) {
        throw std::runtime_error("the plugin has no IMpPlugin2");
    }
    plugin = static_cast<qx::IMpPlugin2*>(view);
    plugin->setBuffer(kOutputPin, buffer->samples);
}

PluginSession::~PluginSession() {
    // The plugin was given the addresses of host and buffer. It is released here in the body,
    // before those members are destroyed.
    plugin->release();
}

// Expects a newly created plugin: Idle, for one, depends on no Mode value having arrived yet. The
// event lists are named locals because the head passed to process points into their records.
void PluginSession::enter(NanfallState state) {
    switch (state) {
    case NanfallState::Streaming: {
        // The first Mode value leaves the output not streaming; a start event after it makes
        // the output stream again, and fillRoutine becomes the active routine.
        host.giveCountdown(kEndlessCountdown);
        EventList first;
        first.start(0).value(0, kModePin, kModePlusInf);
        process(kBlock, first.head());
        EventList restart;
        restart.start(0);
        process(kBlock, restart.head());
        break;
    }
    case NanfallState::CountingDown:
    case NanfallState::Asleep: {
        // Both states receive the same events and differ only in this countdown. It is set before
        // the block because the Mode value in that block makes the host hand it out.
        host.giveCountdown(state == NanfallState::Asleep ? 0 : kEndlessCountdown);
        EventList first;
        first.start(0).value(0, kModePin, kModePlusInf);
        process(kBlock, first.head());
        break;
    }
    case NanfallState::Idle: {
        EventList started;
        started.start(0);
        process(kBlock, started.head());
        break;
    }
    }
}

std::string PluginSession::check(NanfallState state, std::int32_t sampleCount) {
    float* const out = samples();
    // An earlier block may have left +inf here, which would otherwise be counted as written by
    // this one.
    for (std::int32_t i = 0; i < sampleCount; ++i) {
        out[i] = std::bit_cast<float>(kUntouchedPattern);
    }
    // The host's count runs on over the whole session, so only its change across this block tells
    // whether the plugin asked to sleep.
    const std::int64_t sleepsBefore = host.sleepRequests();
    process(sampleCount, nullptr);
    const bool asked = host.sleepRequests() != sleepsBefore;
    const std::int32_t written = countWritten(out, sampleCount, kPlusInfPattern);
    // Filling and streaming together tell the states apart: Streaming does both, CountingDown only
    // fills, Idle only streams, and Asleep does neither. For a block of 64, the first two must
    // leave 64 samples of +inf, the others 0.
    const bool fills = state == NanfallState::Streaming || state == NanfallState::CountingDown;
    const bool streams = state == NanfallState::Streaming || state == NanfallState::Idle;
    if (written != (fills ? sampleCount : 0)) {
        return std::string(stateName(state)) + ": wrote " + std::to_string(written) + " of " +
               std::to_string(sampleCount) + " samples";
    }
    if (asked != (state == NanfallState::Asleep)) {
        return std::string(stateName(state)) + (asked ? ": asked to sleep" : ": did not sleep");
    }
    if (host.lastStreaming() != (streams ? 1 : 0)) {
        return std::string(stateName(state)) + ": output streaming is " +
               std::to_string(host.lastStreaming());
    }
    return {};
}

void PluginSession::refillCountdown() {
    EventList refill;
    refill.value(0, kModePin, kModePlusInf);
    process(kBlock, refill.head());
}

std::string PluginSession::takeSamples(std::int32_t sampleCount) {
    std::string runs;
    float* const out = samples();
    std::int32_t first = 0;
    // The loop runs one step past the last sample to close the final run, and testing i ==
    // sampleCount first keeps out[i] within the range. If 64 of 4096 samples were written with
    // +inf, the result is "0-63:7f800000 64-4095:12345678 ".
    for (std::int32_t i = 1; i <= sampleCount; ++i) {
        const auto pattern = std::bit_cast<std::uint32_t>(out[first]);
        if (i == sampleCount || std::bit_cast<std::uint32_t>(out[i]) != pattern) {
            char run[48];
            std::snprintf(run, sizeof run, "%d-%d:%08x ", first, i - 1, pattern);
            runs += run;
            first = i;
        }
    }
    std::fill_n(out, kMaxBlock, std::bit_cast<float>(kUntouchedPattern));
    return runs;
}

std::int64_t blocksPerCountdown(std::int32_t sampleCount) noexcept {
    // The division rounds down, so a block that the countdown covers only in part is not counted.
    // sampleCount must not be 0.
    return kEndlessCountdown / sampleCount;
}

} // namespace qxbench
