/*
 * Judges what a call into the module did to a sample buffer and which calls it made on the host,
 * and turns a broken rule into a Violation that describe puts into words. The buffer checks need
 * fillWithCanary to have run over the same samples first, because a sample that still holds the
 * canary counts as untouched. The trace checks walk the recorded HostCall list in order. Nothing
 * is kept between checks, so they can run in whatever order the caller likes.
 */
#include "BlockInvariants.h"

#include "ProcessingScriptFormat.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

namespace qx::fuzz {

namespace {

// The only bit patterns the plugin writes: quiet NaN, +inf, -inf, +0.
constexpr std::array<std::uint32_t, 4> kPluginPatterns = {0x7FC00000u, 0x7F800000u, 0xFF800000u,
                                                          0x00000000u};

// Compares bits, not floats: a NaN is unequal even to itself and would never be found, while -0
// equals +0 and would pass.
bool isPluginPattern(std::uint32_t bits) noexcept {
    return std::find(kPluginPatterns.begin(), kPluginPatterns.end(), bits) != kPluginPatterns.end();
}

// As many canary samples as the longest buffer holds, to compare ranges against.
const std::array<float, script::kMaxBlockLength>& canaryRun() noexcept {
    // Built on the first call and then kept, so later checks pay only for the comparison.
    static const auto run = [] {
        std::array<float, script::kMaxBlockLength> samples{};
        samples.fill(std::bit_cast<float>(kCanaryPattern));
        return samples;
    }();
    return run;
}

bool holdsCanary(std::span<const float> samples) noexcept {
    const auto& canary = canaryRun();
    // A span longer than the canary run is compared in pieces, the last cut to what is left. An
    // empty span passes.
    for (std::size_t done = 0; done < samples.size(); done += canary.size()) {
        const std::size_t part = std::min(canary.size(), samples.size() - done);
        if (std::memcmp(samples.data() + done, canary.data(), part * sizeof(float)) != 0) {
            return false;
        }
    }
    return true;
}

bool reportsPosition(HostOp op) noexcept {
    return op == HostOp::SetPinValue || op == HostOp::SetPinStreaming;
}

} // namespace

const char* describe(Violation violation) noexcept {
    switch (violation) {
    case Violation::None:
        return "no rule broken";
    case Violation::WriteOutsideBlock:
        return "a sample outside the block was written";
    case Violation::UnknownSamplePattern:
        return "a sample holds a pattern the plugin never writes";
    case Violation::CountdownNotFollowedByStop:
        return "fillSleepCountdown was not directly followed by setPinStreaming(false)";
    case Violation::PositionOutsideBlock:
        return "a position outside the block was reported";
    case Violation::HostCallOutsideModuleCall:
        return "the host was called outside a call into the module";
    case Violation::RunNotFilled:
        return "a sample of the run does not hold the value it was filled with";
    }
    // Reached only by a value that is no enumerator. With no default label, compilers can warn
    // when a new Violation lacks its text.
    return "unknown rule";
}

void fillWithCanary(std::span<float> samples) noexcept {
    std::fill(samples.begin(), samples.end(), std::bit_cast<float>(kCanaryPattern));
}

Violation checkSamples(std::span<const float> samples, std::int32_t blockLength) noexcept {
    // For a buffer of 64, a length of -1 gives 0, so all of it must be canary, and a length of 100
    // gives 64.
    const auto inside = static_cast<std::size_t>(
        std::clamp<std::int64_t>(blockLength, 0, static_cast<std::int64_t>(samples.size())));
    for (std::size_t i = 0; i < inside; ++i) {
        const auto bits = std::bit_cast<std::uint32_t>(samples[i]);
        if (bits != kCanaryPattern && !isPluginPattern(bits)) {
            return Violation::UnknownSamplePattern;
        }
    }
    for (std::size_t i = inside; i < samples.size(); ++i) {
        if (std::bit_cast<std::uint32_t>(samples[i]) != kCanaryPattern) {
            return Violation::WriteOutsideBlock;
        }
    }
    return Violation::None;
}

Violation checkFilledRun(std::span<const float> samples, std::size_t first, std::int32_t count,
                         std::uint32_t bits) noexcept {
    // The test of first keeps the unsigned subtraction from wrapping. With 100 samples, first 90
    // and count 20, the length is 10.
    const std::size_t length = std::min(static_cast<std::size_t>(std::max(count, 0)),
                                        first < samples.size() ? samples.size() - first : 0);
    // Compared a word range at a time: the run holds bits everywhere exactly when its first
    // word does and it equals itself moved on by one word.
    const float* const run = samples.data() + first;
    // length > 0 must be tested first, or run[0] might not exist and length - 1 would wrap. At
    // length 1 memcmp compares no bytes and the first word decides.
    if (length > 0 && (std::bit_cast<std::uint32_t>(run[0]) != bits ||
                       std::memcmp(run, run + 1, (length - 1) * sizeof(float)) != 0)) {
        return Violation::RunNotFilled;
    }
    // first may equal samples.size() but not exceed it, since span's first and subspan require
    // that.
    const bool before = holdsCanary(samples.first(first));
    const bool after = holdsCanary(samples.subspan(first + length));
    return before && after ? Violation::None : Violation::WriteOutsideBlock;
}

Violation checkCountdownFollowedByStop(std::span<const HostCall> trace,
                                       std::int32_t outputPinId) noexcept {
    for (std::size_t i = 0; i < trace.size(); ++i) {
        if (trace[i].op != HostOp::FillSleepCountdown) {
            continue;
        }
        // The bounds test comes first, so a countdown that ends the trace counts as broken instead
        // of reading past it.
        const bool stopFollows = i + 1 < trace.size() &&
                                 trace[i + 1].op == HostOp::SetPinStreaming &&
                                 trace[i + 1].value == 0 && trace[i + 1].pinId == outputPinId;
        if (!stopFollows) {
            return Violation::CountdownNotFollowedByStop;
        }
    }
    return Violation::None;
}

Violation checkPositions(std::span<const HostCall> trace, std::int32_t blockLength) noexcept {
    for (const HostCall& call : trace) {
        // blockLength itself is allowed, one past the last sample. With a negative length no
        // position passes.
        if (reportsPosition(call.op) && (call.position < 0 || call.position > blockLength)) {
            return Violation::PositionOutsideBlock;
        }
    }
    return Violation::None;
}

Violation checkCallsInsideModule(std::span<const HostCall> trace) noexcept {
    const bool allInside = std::all_of(trace.begin(), trace.end(),
                                       [](const HostCall& call) { return call.insideModuleCall; });
    return allInside ? Violation::None : Violation::HostCallOutsideModuleCall;
}

} // namespace qx::fuzz
