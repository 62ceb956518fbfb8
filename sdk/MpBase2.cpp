#include "MpBase2.h"

#include "MpPinBase.h"
#include "qx/MpEventRecord.h"

#include <algorithm>

namespace qx {

namespace {

// Sleep policies.
constexpr std::int32_t kSleepWhenSilent = -1;
constexpr std::int32_t kSleepAlways = 1;

// The offset at which an event is handled: one beyond the block lies at its end, so no
// routine is ever asked for samples past the block.
std::int32_t effectiveOffset(const MpEventRecord& event, std::int32_t blockLength) noexcept {
    return std::min(event.sampleOffset, blockLength);
}

} // namespace

bool MpBase2::eligibleToSleep() const noexcept {
    if (sleepPolicy == kSleepWhenSilent) {
        return streamingOutputCount == 0;
    }
    return sleepPolicy == kSleepAlways;
}

[[gnu::noinline]] void MpBase2::countdownRoutine(std::int32_t sampleCount) noexcept {
    countDownSegment(sampleCount, segmentEndsBlock);
}

inline void MpBase2::countDownSegment(std::int32_t sampleCount, bool endsBlock) noexcept {
    // The two common cases under the automatic policy with no output streaming, each the
    // same as the loop's first turns in fewer steps: asleep (countdown spent at the block's
    // last segment: ask again at once), and counting down with the countdown lasting the
    // whole segment (one piece). Every other case takes the loop.
    if (streamingOutputCount == 0 && sleepPolicy == kSleepWhenSilent) {
        // A countdown that lasts a segment of at least one sample is above 0: where the
        // caller knows the segment is not empty, one comparison finds the one piece.
        if (sleepCountdown >= sampleCount && sampleCount > 0) {
            countDownInOnePiece(sampleCount);
            return;
        }
        if (sleepCountdown <= 0 && endsBlock && host != nullptr) {
            host->requestSleep();
            return;
        }
    }
    countDown(sampleCount);
}

inline void MpBase2::countDownOnePiece(std::int32_t sampleCount) noexcept {
    // The loop's first turn: the countdown stored, then the whole segment in one piece.
    sleepCountdown -= sampleCount;
    workRoutine.entry(*this, sampleCount);
    // Its second turn, with nothing left of the segment, asks to sleep or re-arms only when
    // the countdown is spent; otherwise all it could do is hand over to the work routine,
    // which calls nothing, and the countdown's next call does that at its first turn before
    // anything is produced. An output that starts streaming hands over at once anyway
    // (onOutputStreamingChanged). So it is taken only for a spent countdown.
    if (sleepCountdown <= 0) {
        countDownAfterPiece();
    }
}

void MpBase2::countDownAfterPiece() noexcept {
    // The turn after the last piece, with nothing left: it hands over, asks to sleep or
    // re-arms, and calls no routine, so no one sees the position it runs at; it stays at the
    // piece's start.
    countDown(0);
}

void MpBase2::countDownInOnePiece(std::int32_t sampleCount) noexcept {
    countDownOnePiece(sampleCount);
}

void MpBase2::countDown(std::int32_t sampleCount) noexcept {
    const std::int32_t entryPosition = blockPosition;
    std::int32_t left = sampleCount;
    for (;;) {
        if (!eligibleToSleep()) {
            activeRoutine = workRoutine; // hand over: the work routine runs directly from now on
            if (left > 0) {
                workRoutine.entry(*this, left);
            }
            break;
        }
        std::int32_t countdown = sleepCountdown;
        if (countdown <= 0) {
            if (segmentEndsBlock) {
                if (host != nullptr) {
                    host->requestSleep();
                }
                break;
            }
            // A segment that ends at an event is always produced in full.
            countdown = left;
            sleepCountdown = left;
        }
        if (left == 0) {
            break;
        }
        const std::int32_t piece = std::min(countdown, left);
        // Stored before the piece runs, so a refill made during the piece counts.
        sleepCountdown = countdown - piece;
        left -= piece;
        workRoutine.entry(*this, piece);
        blockPosition += piece;
    }
    blockPosition = entryPosition;
}

void MpBase2::onOutputStreamingChanged(bool isStreaming) noexcept {
    streamingOutputCount += isStreaming ? 1 : -1;
    if (streamingOutputCount != 0 && sleepPolicy != kSleepAlways) {
        activeRoutine = workRoutine;
    } else {
        activeRoutine = kCountdownRoutine;
    }
}

namespace {

// The end of the group headed by first: the events right after it that lie at position.
const MpEventRecord* groupEnd(const MpEventRecord* first, std::int32_t blockLength,
                              std::int32_t position) noexcept {
    const MpEventRecord* event = first->next;
    while (event != nullptr && effectiveOffset(*event, blockLength) == position) {
        event = event->next;
    }
    return event;
}

} // namespace

const MpEventRecord* MpBase2::deliverGroup(const MpEventRecord* first,
                                           std::int32_t blockLength) noexcept {
    // The group is its head, whatever the head's offset, and the events right after it that
    // lie at the current position. Each pass takes the run at the position as it stands when
    // the pass begins: a hook that moves blockPosition changes the group from the next pass on.
    const MpEventRecord* const end = groupEnd(first, blockLength, blockPosition);
    bool pinsChanged = false;
    for (const MpEventRecord* event = first; event != end; event = event->next) {
        if (isPinEvent(event->eventType)) {
            if (MpPinBase* const pin = findPin(event->pinId)) {
                pin->beforeEvent(event);
            }
            pinsChanged = pinsChanged || isPinChange(event->eventType);
        }
    }
    return deliverSecondAndThirdPasses(first, blockLength, pinsChanged);
}

inline const MpEventRecord* MpBase2::deliverAlone(const MpEventRecord* event,
                                                  const MpEventRecord* next,
                                                  std::int32_t blockLength) noexcept {
    // The same passes as deliverGroup's for a group of one event, the common case, in
    // straight steps. Should a hook move blockPosition, the group can take in the events
    // that lie there from the next pass on; the rest of the passes then run as in
    // deliverGroup.
    const std::int32_t position = blockPosition;
    const std::int32_t type = event->eventType;
    if (isPinEvent(type)) {
        if (MpPinBase* const pin = findPin(event->pinId)) {
            pin->beforeEvent(event);
        }
        // The type is read again after each call rather than kept across it.
        if (blockPosition != position) {
            return deliverSecondAndThirdPasses(event, blockLength, isPinChange(event->eventType));
        }
        if (MpPinBase* const pin = findPin(event->pinId);
            pin != nullptr && pin->takesSecondPass()) {
            pin->onEvent(event);
        }
        // A pin event, as tested above, is a change unless it is the notice that is none.
        if (event->eventType != EventPinNotice3) {
            onPinsChanged();
        }
        if (blockPosition != position) {
            return deliverThirdPass(event, blockLength);
        }
        if (MpPinBase* const pin = findPin(event->pinId)) {
            pin->afterEvent(event);
        }
        return next;
    }
    if (type == EventStart) {
        onStartEvent();
        if (blockPosition != position) {
            return deliverThirdPass(event, blockLength);
        }
    }
    return next;
}

const MpEventRecord* MpBase2::deliverSecondAndThirdPasses(const MpEventRecord* first,
                                                          std::int32_t blockLength,
                                                          bool pinsChanged) noexcept {
    const MpEventRecord* const end = groupEnd(first, blockLength, blockPosition);
    for (const MpEventRecord* event = first; event != end; event = event->next) {
        if (isPinEvent(event->eventType)) {
            if (MpPinBase* const pin = findPin(event->pinId);
                pin != nullptr && pin->takesSecondPass()) {
                pin->onEvent(event);
            }
        } else if (event->eventType == EventStart) {
            onStartEvent();
        }
    }
    if (pinsChanged) {
        onPinsChanged();
    }
    return deliverThirdPass(first, blockLength);
}

const MpEventRecord* MpBase2::deliverThirdPass(const MpEventRecord* first,
                                               std::int32_t blockLength) noexcept {
    const MpEventRecord* const end = groupEnd(first, blockLength, blockPosition);
    for (const MpEventRecord* event = first; event != end; event = event->next) {
        if (isPinEvent(event->eventType)) {
            if (MpPinBase* const pin = findPin(event->pinId)) {
                pin->afterEvent(event);
            }
        }
    }
    return end;
}

inline void MpBase2::runActive(std::int32_t sampleCount, bool endsBlock) noexcept {
    if (activeRoutine.runsInPlace()) {
        countDownSegment(sampleCount, endsBlock);
    } else {
        callActive(sampleCount);
    }
}

void MpBase2::callActive(std::int32_t sampleCount) noexcept {
    activeRoutine.entry(*this, sampleCount);
}

void MpBase2::process(std::int32_t sampleCount, const MpEventRecord* events) noexcept {
    blockPosition = 0;
    if (events != nullptr) {
        if (sampleCount >= 0) {
            processEvents(sampleCount, events);
        }
        return;
    }
    if (sampleCount > 0) {
        // Most blocks carry no event: one call of the active routine, without the frame that
        // cutting and delivery need. segmentEndsBlock is true between segments.
        runActive(sampleCount, true);
    } else if (sampleCount == 0) {
        runActive(0, true);
    }
}

void MpBase2::processEvents(std::int32_t sampleCount, const MpEventRecord* events) noexcept {
    // Called with a list: the first turn needs no test. The last event, alone at its position,
    // is delivered after the loop, so that neither path tests again what it knows.
    std::int32_t remaining = sampleCount;
    const MpEventRecord* event = events;
    for (;;) {
        const std::int32_t offset = effectiveOffset(*event, sampleCount);
        if (offset > blockPosition) {
            const std::int32_t segment = offset - blockPosition;
            segmentEndsBlock = false;
            if (activeRoutine.runsInPlace()) {
                // This frame exists anyway: the one piece without a call of its own.
                if (streamingOutputCount == 0 && sleepPolicy == kSleepWhenSilent &&
                    sleepCountdown >= segment) {
                    countDownOnePiece(segment);
                } else {
                    countDown(segment);
                }
            } else {
                callActive(segment);
            }
            segmentEndsBlock = true;
            remaining -= segment;
            if (remaining == 0) {
                return; // the event lies at the block's end and stays undelivered
            }
            blockPosition += segment;
        }
        const MpEventRecord* const next = event->next;
        if (next == nullptr) {
            deliverAlone(event, nullptr, sampleCount); // its group ends the list
            break;
        }
        if (effectiveOffset(*next, sampleCount) != blockPosition) {
            event = deliverAlone(event, next, sampleCount);
        } else {
            event = deliverGroup(event, sampleCount);
        }
        if (event == nullptr) {
            break;
        }
    }
    runActive(remaining, true);
}

} // namespace qx
