/*
 * Lets an isolated child report where it is through memory shared with the tool, and lets the tool
 * turn those reports into a stall deadline and a failure text. The note functions run in the child
 * and do nothing where progressOfThisChild gives null. StallWatch compares step counts between its
 * calls, and addWhereItEnded copies stage and case note into the outcome.
 */
#include "platform/ChildProgress.h"

#include <algorithm>
#include <string>
#include <string_view>

namespace qxhost::platform {

void noteIsolatedStage(IsolatedStage stage) noexcept {
    if (ChildProgress* const progress = progressOfThisChild()) {
        progress->stage.store(static_cast<int>(stage));
    }
}

void noteIsolatedCase(std::string_view note) noexcept {
    if (ChildProgress* const progress = progressOfThisChild()) {
        // A longer note is cut to the array's size and gets no terminator, so the length is what
        // bounds a read.
        progress->noteLength = std::min(note.size(), progress->note.size());
        std::copy_n(note.data(), progress->noteLength, progress->note.data());
    }
}

void noteIsolatedProgress() noexcept {
    if (ChildProgress* const progress = progressOfThisChild()) {
        progress->steps.fetch_add(1);
    }
}

StallWatch::StallWatch(const ChildProgress* progress, std::chrono::milliseconds stallLimit) noexcept
    : progress_(progress), stallLimit_(stallLimit), lastStep_(std::chrono::steady_clock::now()) {
    if (progress_ != nullptr) {
        stepsSeen_ = progress_->steps.load();
    }
}

std::chrono::milliseconds StallWatch::untilStalled() noexcept {
    if (!watching()) {
        // Stands for no deadline; adding it to a clock time may overflow.
        return std::chrono::milliseconds::max();
    }
    const auto now = std::chrono::steady_clock::now();
    // The clock restarts when a new count is seen, not when the step was made, so a late call does
    // not take a child that moved on for a stalled one.
    if (const std::uint64_t steps = progress_->steps.load(); steps != stepsSeen_) {
        stepsSeen_ = steps;
        lastStep_ = now;
    }
    // With a limit of 500 ms and a step seen 200 ms ago this gives 300; after 600 ms it gives
    // -100.
    return std::chrono::duration_cast<std::chrono::milliseconds>(lastStep_ + stallLimit_ - now);
}

void addWhereItEnded(IsolatedOutcome& outcome, const ChildProgress* progress, bool stalled,
                     std::chrono::milliseconds stallLimit) {
    if (stalled) {
        outcome.detail = "no progress within " + std::to_string(stallLimit.count()) + " ms";
    }
    if (progress != nullptr) {
        outcome.stage = static_cast<IsolatedStage>(progress->stage.load());
        if (outcome.ending != IsolatedOutcome::Ending::Returned) {
            // The length comes from memory the child could write, so it is clamped again before it
            // bounds the copy.
            outcome.caseNote.assign(progress->note.data(),
                                    std::min(progress->noteLength, progress->note.size()));
        }
    }
    if (outcome.ending == IsolatedOutcome::Ending::TimedOut &&
        outcome.stage == IsolatedStage::LoadingModule) {
        // Appended, so a stall reads "no progress within 500 ms, while the module was loading".
        outcome.detail += ", while the module was loading";
    }
}

} // namespace qxhost::platform
