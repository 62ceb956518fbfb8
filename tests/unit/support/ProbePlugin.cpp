/*
 * Records what happens to the probe plugin and its pins in a journal that both can share, so a
 * test can check their relative order. Routines, hooks and a pin's onEvent record first and only
 * then run the test's action or the framework's behaviour, so an entry stands before everything it
 * sets off. Both record methods end in add, which does nothing for a null journal.
 */
#include "support/ProbePlugin.h"

#include "qx/MpPinCodes.h"

#include <cstdlib>
#include <vector>

namespace qx::unit {

namespace {

void add(Journal* journal, Entry entry) noexcept {
    if (journal == nullptr) {
        return;
    }
    try {
        journal->add(entry);
    } catch (...) {
        std::abort(); // a journal that cannot record is a broken test
    }
}

// Position reported by a pin whose owner is not a probe plugin.
constexpr std::int32_t kUnknownPosition = -999;

} // namespace

ProbePlugin::~ProbePlugin() {
    record({Call::Destroyed});
}

void ProbePlugin::record(Entry entry) const noexcept {
    add(journal, entry);
}

// The position and the end-of-block flag are stored before workAction runs, so an action that
// changes them does not alter this entry.
void ProbePlugin::recordRoutine(Routine which, std::int32_t sampleCount) noexcept {
    record(routine(which, sampleCount, blockPosition, segmentEndsBlock));
    if (workAction) {
        workAction(sampleCount);
    }
}

void ProbePlugin::workA(std::int32_t sampleCount) noexcept {
    recordRoutine(RoutineA, sampleCount);
}

void ProbePlugin::workB(std::int32_t sampleCount) noexcept {
    recordRoutine(RoutineB, sampleCount);
}

void ProbePlugin::workAllocating(std::int32_t sampleCount) noexcept {
    recordRoutine(RoutineAllocating, sampleCount);
    try {
        // At least one element, so that front is valid and memory is requested even for a count of
        // zero or less.
        std::vector<std::int32_t> scratch(
            static_cast<std::size_t>(sampleCount > 0 ? sampleCount : 1));
        volatile std::int32_t sink = scratch.front();
        static_cast<void>(sink);
    } catch (...) {
        std::abort();
    }
}

// The event is read without a check and must not be null; the number 1 or 2 tells the two handlers
// apart.
void ProbePlugin::handlerOne(const MpEventRecord* event) {
    record(handler(1, event->eventType, event->pinId));
}

void ProbePlugin::handlerTwo(const MpEventRecord* event) {
    record(handler(2, event->eventType, event->pinId));
}

void ProbePlugin::onPinsChanged() noexcept {
    record(pinsChanged(blockPosition));
    if (pinsChangedAction) {
        pinsChangedAction();
    }
}

void ProbePlugin::onStartEvent() noexcept {
    record(startEvent(blockPosition));
    MpBase2::onStartEvent();
}

void ProbePlugin::onOutputStreamingChanged(bool isStreaming) noexcept {
    record(streamingChanged(isStreaming));
    MpBase2::onOutputStreamingChanged(isStreaming);
}

// Can write although const, because the journal is held by reference. An owner that is null or not
// a ProbePlugin fails the cast and gives position -999.
void ProbePin::record(Call call, const MpEventRecord* event) const noexcept {
    const auto* probe = dynamic_cast<const ProbePlugin*>(ownerPlugin());
    const std::int32_t at = probe != nullptr ? probe->position() : kUnknownPosition;
    // Without an event both type and position stay 0, even for an unknown owner, so the entry
    // equals a plain expected one such as announce(7).
    add(&journal, {call, tag, event != nullptr ? event->eventType : 0, event != nullptr ? at : 0});
}

void ProbePin::setBuffer(float* buffer) noexcept {
    lastBuffer = buffer;
    record(Call::PinSetBuffer, nullptr);
}

void ProbePin::beforeEvent(const MpEventRecord* event) noexcept {
    record(Call::PinBefore, event);
}

void ProbePin::onEvent(const MpEventRecord* event) noexcept {
    record(Call::PinOn, event);
    MpPinBase::onEvent(event);
}

void ProbePin::afterEvent(const MpEventRecord* event) noexcept {
    record(Call::PinAfter, event);
}

std::int32_t ProbePin::datatype() const noexcept {
    return PinDatatypeEnum;
}

std::int32_t ProbePin::direction() const noexcept {
    record(Call::PinDirection, nullptr);
    return pinDirection;
}

PinHandler ProbePin::defaultHandler() const noexcept {
    record(Call::PinDefaultHandler, nullptr);
    return pinDefaultHandler;
}

// Leaves only a journal entry; nothing is sent to the host.
void ProbePin::announceInitialState() noexcept {
    record(Call::PinAnnounce, nullptr);
}

} // namespace qx::unit
