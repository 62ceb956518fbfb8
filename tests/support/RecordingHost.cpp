/*
 * Plays the host for a module: a call on the services or aux interface is appended to one log
 * before it is answered, and trace() turns that log into text through describe(). The aux object
 * has no state of its own but uses its owner's log and counter, so calls on both interfaces appear
 * in their true order. The reference counts start at zero and are only bookkeeping: reaching zero
 * deletes nothing. There is no locking, so threads running at once each need a host of their own.
 */
#include "RecordingHost.h"

#include "InterfaceIdentifiers.h"

#include <cstdio>

namespace qx::test {

namespace {

// Identifiers a host expects to be asked for become names, so a trace can be compared with literal
// strings. Others are printed in text form, e.g. kComIdentity as
// {00000000-0000-0000-C000-000000000046}.
std::string guidText(const MpGuid& iid) {
    if (iid::same(iid, iid::kHostServices)) {
        return "kIidHostServices";
    }
    if (iid::same(iid, iid::kHostAux)) {
        return "kIidHostAux";
    }
    if (iid::same(iid, iid::kUnknown)) {
        return "kIidUnknown";
    }
    // The text form takes 38 characters with braces and hyphens, plus the terminating zero: 39 of
    // the 40.
    constexpr std::size_t kGuidTextSize = 40;
    char text[kGuidTextSize];
    std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                  iid.data1, iid.data2, iid.data3, iid.data4[0], iid.data4[1], iid.data4[2],
                  iid.data4[3], iid.data4[4], iid.data4[5], iid.data4[6], iid.data4[7]);
    return text;
}

std::string withArguments(const char* name, std::int32_t a, std::int32_t b, std::int32_t c) {
    return std::string(name) + "(" + std::to_string(a) + ", " + std::to_string(b) + ", " +
           std::to_string(c) + ")";
}

} // namespace

std::string describe(const HostCall& call) {
    switch (call.operation) {
    case HostOperation::QueryInterface:
        return "queryInterface(" + guidText(call.iid) + ")";
    case HostOperation::AddRef:
        return "addRef";
    case HostOperation::Release:
        return "release";
    // The third number is the byte size, so 4 bytes sent to pin 1 at position 0 read
    // "setPinValue(0, 1, 4)"; the data itself is not logged.
    case HostOperation::SetPinValue:
        return withArguments("setPinValue", call.position, call.pinId, call.value);
    case HostOperation::SetPinStreaming:
        return withArguments("setPinStreaming", call.position, call.pinId, call.value);
    case HostOperation::RequestSleep:
        return "requestSleep";
    case HostOperation::Reserved7:
        return "reserved7";
    case HostOperation::FillSleepCountdown:
        // The logged pointer is only compared with null, never followed, since the module's
        // variable may be gone when the trace is made.
        return call.countdown != nullptr ? "fillSleepCountdown" : "fillSleepCountdown(null)";
    case HostOperation::AuxQueryInterface:
        return "aux.queryInterface(" + guidText(call.iid) + ")";
    case HostOperation::AuxAddRef:
        return "aux.addRef";
    case HostOperation::AuxRelease:
        return "aux.release";
    }
    return "unknown host operation";
}

std::vector<std::string> RecordingHost::trace() const {
    std::vector<std::string> lines;
    lines.reserve(log.size());
    for (const HostCall& call : log) {
        lines.push_back(describe(call));
    }
    return lines;
}

// push_back may allocate; as this is noexcept, a failure there ends the process rather than
// passing an exception into the module.
void RecordingHost::record(const HostCall& call) noexcept {
    log.push_back(call);
}

// Both pointers must be non-null. A granted query counts as one reference that the module has to
// release; a refused one leaves null in out and the counts unchanged.
MpResult RecordingHost::queryInterface(const MpGuid* iid, void** out) noexcept {
    record({.operation = HostOperation::QueryInterface, .iid = *iid});
    *out = nullptr;
    if (iid::same(*iid, iid::kHostServices) || iid::same(*iid, iid::kUnknown)) {
        *out = static_cast<IMpHostServices*>(this);
        ++servicesRefs;
        return ResultOk;
    }
    if (iid::same(*iid, iid::kHostAux)) {
        *out = static_cast<IMpHostAux*>(&aux);
        ++auxRefs;
        return ResultOk;
    }
    return ResultUnavailable;
}

std::int32_t RecordingHost::addRef() noexcept {
    record({.operation = HostOperation::AddRef});
    return ++servicesRefs;
}

// One release too many takes the count below zero, which servicesReferences() then shows.
std::int32_t RecordingHost::release() noexcept {
    record({.operation = HostOperation::Release});
    return --servicesRefs;
}

MpResult RecordingHost::setPinValue(std::int32_t position, std::int32_t pinId, std::int32_t size,
                                    const void* /*data*/) noexcept {
    record({.operation = HostOperation::SetPinValue,
            .position = position,
            .pinId = pinId,
            .value = size});
    return ResultOk;
}

MpResult RecordingHost::setPinStreaming(std::int32_t position, std::int32_t pinId,
                                        std::int32_t streaming) noexcept {
    record({.operation = HostOperation::SetPinStreaming,
            .position = position,
            .pinId = pinId,
            .value = streaming});
    return ResultOk;
}

MpResult RecordingHost::requestSleep() noexcept {
    record({.operation = HostOperation::RequestSleep});
    return ResultOk;
}

MpResult RecordingHost::reserved7() noexcept {
    record({.operation = HostOperation::Reserved7});
    return ResultOk;
}

MpResult RecordingHost::fillSleepCountdown(std::int32_t* countdown) noexcept {
    record({.operation = HostOperation::FillSleepCountdown, .countdown = countdown});
    if (countdown != nullptr) {
        *countdown = sleepCountdown;
    }
    return ResultOk;
}

// Refuses whatever is asked, its own identifier included, and counts nothing; the log entry is
// what reveals that the module called it.
MpResult RecordingHostAux::queryInterface(const MpGuid* iid, void** out) noexcept {
    owner.record({.operation = HostOperation::AuxQueryInterface, .iid = *iid});
    *out = nullptr;
    return ResultUnavailable;
}

std::int32_t RecordingHostAux::addRef() noexcept {
    owner.record({.operation = HostOperation::AuxAddRef});
    return ++owner.auxRefs;
}

std::int32_t RecordingHostAux::release() noexcept {
    owner.record({.operation = HostOperation::AuxRelease});
    return --owner.auxRefs;
}

} // namespace qx::test
