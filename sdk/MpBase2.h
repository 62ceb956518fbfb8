#pragma once
/// @file
/// Block processing and sleep. Each block is cut at its event offsets; every segment is
/// produced by one call of the active routine, and the events at a cut are delivered in three
/// passes. While no output streams, countdownRoutine stands in front of the work routine: it
/// lets the work routine produce what the host's sleep countdown allows, then asks to sleep.
/// Behaviour changes by replacing the routine, never by a test per sample.

#include "MpPluginBase.h"
#include "MpProcessRoutine.h"

#include <cstdint>

namespace qx {

/// The base a plugin derives from: block processing, routines and sleep on top of MpPluginBase. A
/// plugin registers its pins and selects its work routine in its constructor and reacts to new
/// values in onPinsChanged.
class MpBase2 : public MpPluginBase {
public:
    /// Routines of the framework. countdownRoutine runs while it is the active routine;
    /// idleRoutine produces nothing.
    void countdownRoutine(std::int32_t sampleCount) noexcept;
    void idleRoutine(std::int32_t /*sampleCount*/) noexcept {}

    /// Chooses the work routine: made active at once while the work routine is active,
    /// else called by the countdown from its next piece on. An empty routine means idleRoutine.
    /// Inline: plugins call it from their hooks.
    void selectWorkRoutine(const ProcessRoutine& chosen) noexcept {
        if (chosen == workRoutine) {
            return; // chosen again, as a hook may do at every change: nothing to replace
        }
        ProcessRoutine routine = chosen;
        if (routine.runsInPlace()) {
            // The work routine always has an entry, so that the countdown calls it without a
            // test; countdownRoutine chosen as the work routine is called through its method.
            routine = routine.empty() ? kIdleRoutine : routine.throughMethod();
        }
        if (activeRoutine == workRoutine) {
            activeRoutine = routine;
        }
        workRoutine = routine;
    }

    // IMpPlugin2 and IMpPlugin
    /// One block of sampleCount samples with its event list. A negative count produces and
    /// delivers nothing; an event beyond the block counts as lying at its end.
    void process(std::int32_t sampleCount, const MpEventRecord* events) noexcept override;

    // MpPluginBase
    void onOutputStreamingChanged(bool isStreaming) noexcept override;

protected:
    ~MpBase2() override = default;

    /// The framework's routines, called straight through functions made for them.
    static constexpr ProcessRoutine kCountdownRoutine =
        ProcessRoutine::runInPlace(&MpBase2::countdownRoutine);
    static constexpr ProcessRoutine kIdleRoutine = ProcessRoutine::of<&MpBase2::idleRoutine>();

    ProcessRoutine activeRoutine = kCountdownRoutine;
    ProcessRoutine workRoutine = kIdleRoutine;

private:
    bool eligibleToSleep() const noexcept;
    /// What countdownRoutine does, for a segment that ends the block or not. Inline where the
    /// framework finds countdownRoutine active, which saves the call through the routine.
    [[gnu::always_inline]] void countDownSegment(std::int32_t sampleCount, bool endsBlock) noexcept;
    /// The countdown lasting the whole segment: one piece. Inline where a frame exists anyway.
    [[gnu::always_inline]] void countDownOnePiece(std::int32_t sampleCount) noexcept;
    /// The loop's next turn after a piece that spent the countdown. Out of line: rare.
    [[gnu::noinline]] void countDownAfterPiece() noexcept;
    /// The same out of line, so that the asleep block's path needs no frame.
    [[gnu::noinline]] void countDownInOnePiece(std::int32_t sampleCount) noexcept;
    /// The loop of countdownRoutine: the work routine in pieces until the countdown is spent.
    void countDown(std::int32_t sampleCount) noexcept;
    /// The active routine when it is not the countdown. Out of line, so that the test for the
    /// countdown in front of it is one comparison with memory on the countdown's paths.
    [[gnu::noinline]] void callActive(std::int32_t sampleCount) noexcept;
    /// The active routine for a segment; countdownRoutine's steps inline when it is active.
    [[gnu::always_inline]] void runActive(std::int32_t sampleCount, bool endsBlock) noexcept;
    /// The part of process for a block with events: cuts it and delivers the groups.
    void processEvents(std::int32_t sampleCount, const MpEventRecord* events) noexcept;
    /// Delivers the group headed by first at blockPosition; returns the event after it.
    [[gnu::noinline]] const MpEventRecord* deliverGroup(const MpEventRecord* first,
                                                        std::int32_t blockLength) noexcept;
    /// The same for a group of one event, followed by next.
    [[gnu::always_inline]] const MpEventRecord* deliverAlone(const MpEventRecord* event,
                                                             const MpEventRecord* next,
                                                             std::int32_t blockLength) noexcept;
    /// Passes 2 and 3 with the hook between them, and pass 3 alone, for the group headed by
    /// first; each pass takes the run at the position as it stands then. Returns its end.
    const MpEventRecord* deliverSecondAndThirdPasses(const MpEventRecord* first,
                                                     std::int32_t blockLength,
                                                     bool pinsChanged) noexcept;
    const MpEventRecord* deliverThirdPass(const MpEventRecord* first,
                                          std::int32_t blockLength) noexcept;

    friend class ProcessRoutine; ///< a routine's entry reads the work routine's method
};

inline void ProcessRoutine::callThroughMethod(MpBase2& plugin, std::int32_t sampleCount) noexcept {
    (plugin.*plugin.workRoutine.method)(sampleCount);
}

} // namespace qx
