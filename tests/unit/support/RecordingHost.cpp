/*
 * Implements the host side of the module's interfaces as a test double. Each call first adds an
 * entry to the journal, then gives a canned answer. The host and its aux object write to the same
 * journal, so calls on either appear in one sequence. The test owns both objects, and counting
 * references never destroys them.
 */
#include "support/RecordingHost.h"

#include <cstdlib>

namespace qx::unit {

namespace {

// A journal that cannot record is a broken test, not a result.
void recordOrAbort(Journal& journal, Entry entry) noexcept {
    try {
        journal.add(entry);
    } catch (...) {
        std::abort();
    }
}

// A value for calls that the module must never make, so a test sees it if it does.
constexpr std::int32_t kNeverCalledAnswer = 0x7E57;

} // namespace

MpResult RecordingAux::queryInterface(const MpGuid* /*iid*/, void** out) noexcept {
    recordOrAbort(journal, {Call::AuxCall});
    *out = nullptr;
    return ResultUnavailable;
}

std::int32_t RecordingAux::addRef() noexcept {
    recordOrAbort(journal, {Call::AuxCall});
    return kNeverCalledAnswer;
}

std::int32_t RecordingAux::release() noexcept {
    recordOrAbort(journal, {Call::AuxCall});
    return kNeverCalledAnswer;
}

void RecordingHost::record(Entry entry) noexcept {
    recordOrAbort(journal, entry);
}

MpResult RecordingHost::queryInterface(const MpGuid* iid, void** out) noexcept {
    *out = nullptr;
    // The query is recorded before the answer is chosen, so refused queries appear in the journal
    // too.
    if (*iid == kIidHostServices) {
        record(hostQuery(AskedServices));
        if (offersServices) {
            *out = static_cast<IMpHostServices*>(this);
            ++references;
            return ResultOk;
        }
        return refusal;
    }
    if (*iid == kIidHostAux) {
        record(hostQuery(AskedAux));
        // Handing out aux leaves references alone, because its release() does not lower that
        // count.
        if (offersAux) {
            *out = static_cast<IMpHostAux*>(&aux);
            return ResultOk;
        }
        return refusal;
    }
    // An unknown identifier gets this fixed code, whatever refusal is set to.
    record(hostQuery(AskedOther));
    return ResultUnavailable;
}

std::int32_t RecordingHost::addRef() noexcept {
    record({Call::HostAddRef});
    return ++references;
}

std::int32_t RecordingHost::release() noexcept {
    record(hostRelease());
    // Nothing stops the count at zero: after one grant, two releases return 0 and then -1, which
    // exposes an extra release.
    return --references;
}

MpResult RecordingHost::setPinValue(std::int32_t position, std::int32_t pinId, std::int32_t size,
                                    const void* data) noexcept {
    record(hostSetPinValue(position, pinId, size));
    // Only the pointer is kept, so the bytes can be read later only while the caller's buffer
    // lives.
    valueData = data;
    return ResultOk;
}

MpResult RecordingHost::setPinStreaming(std::int32_t position, std::int32_t pinId,
                                        std::int32_t streaming) noexcept {
    record({Call::HostSetPinStreaming, position, pinId, streaming});
    return ResultOk;
}

MpResult RecordingHost::requestSleep() noexcept {
    record(hostRequestSleep());
    return ResultOk;
}

MpResult RecordingHost::reserved7() noexcept {
    record({Call::HostReserved7});
    return kNeverCalledAnswer;
}

MpResult RecordingHost::fillSleepCountdown(std::int32_t* countdown) noexcept {
    record(hostFill(countdownToFill));
    *countdown = countdownToFill;
    return ResultOk;
}

} // namespace qx::unit
