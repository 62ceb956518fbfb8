#pragma once
// What an isolated child tells the tool while it runs: where it is (loading the module or
// working) and how often it moved on. It lives in memory the tool and the child both see (a
// page shared across the fork on Linux, a mapping the child inherits on Windows), so that the
// tool can say where a child hung and end one that stalled, on either platform alike.

#include "platform/Platform.h"

#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>

namespace qxhost::platform {

struct ChildProgress {
    std::atomic<int> stage{static_cast<int>(IsolatedStage::Working)};
    std::atomic<std::uint64_t> steps{0};
    // The case noted last (noteIsolatedCase); read once the child has ended.
    std::size_t noteLength = 0;
    std::array<char, kIsolatedNoteCapacity> note{};
};

// The progress this process tells the tool, when it is an isolated child; null in the tool.
ChildProgress* progressOfThisChild() noexcept;

// Watches a child's steps for a stall: with no stall limit, it never stalls.
class StallWatch {
public:
    StallWatch(const ChildProgress* progress, std::chrono::milliseconds stallLimit) noexcept;

    // How long from now until the child has stalled, when it does not step again; zero or less
    // once it has.
    std::chrono::milliseconds untilStalled() noexcept;
    bool watching() const noexcept { return progress_ != nullptr && stallLimit_.count() > 0; }

private:
    const ChildProgress* progress_;
    std::chrono::milliseconds stallLimit_;
    std::uint64_t stepsSeen_ = 0;
    std::chrono::steady_clock::time_point lastStep_;
};

// What the child told adds to how it ended: its stage, the case it was on when it did not
// return, and where it hung (a stall, or a limit
// that passed while it was loading the module).
void addWhereItEnded(IsolatedOutcome& outcome, const ChildProgress* progress, bool stalled,
                     std::chrono::milliseconds stallLimit);

} // namespace qxhost::platform
