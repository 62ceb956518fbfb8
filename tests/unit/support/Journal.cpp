/*
 * Makes the journal readable and searchable. GoogleTest finds PrintTo by argument-dependent lookup
 * and uses it to show entries when a comparison fails, while only and count narrow the shared
 * record to the kinds of call a test cares about, without changing it.
 */
#include "support/Journal.h"

#include <algorithm>
#include <ostream>

namespace qx::unit {

namespace {

// There is no default label, so a compiler that warns about unhandled enumerators points out a
// Call added without a name.
const char* nameOf(Call call) {
    switch (call) {
    case Call::Routine:
        return "Routine";
    case Call::PinsChanged:
        return "PinsChanged";
    case Call::StartEvent:
        return "StartEvent";
    case Call::StreamingChanged:
        return "StreamingChanged";
    case Call::Handler:
        return "Handler";
    case Call::Destroyed:
        return "Destroyed";
    case Call::PinSetBuffer:
        return "PinSetBuffer";
    case Call::PinBefore:
        return "PinBefore";
    case Call::PinOn:
        return "PinOn";
    case Call::PinAfter:
        return "PinAfter";
    case Call::PinAnnounce:
        return "PinAnnounce";
    case Call::PinDirection:
        return "PinDirection";
    case Call::PinDefaultHandler:
        return "PinDefaultHandler";
    case Call::HostQuery:
        return "HostQuery";
    case Call::HostAddRef:
        return "HostAddRef";
    case Call::HostRelease:
        return "HostRelease";
    case Call::HostSetPinValue:
        return "HostSetPinValue";
    case Call::HostSetPinStreaming:
        return "HostSetPinStreaming";
    case Call::HostRequestSleep:
        return "HostRequestSleep";
    case Call::HostFillCountdown:
        return "HostFillCountdown";
    case Call::HostReserved7:
        return "HostReserved7";
    case Call::AuxCall:
        return "AuxCall";
    }
    // Reached only by a value that matches no enumerator.
    return "?";
}

} // namespace

// Prints all four numbers, with 0 for those a call does not use: routineA(64, 0, true) appears as
// Routine(1, 64, 0, 1).
void PrintTo(const Entry& entry, std::ostream* out) {
    *out << nameOf(entry.call) << '(' << entry.a << ", " << entry.b << ", " << entry.c << ", "
         << entry.d << ')';
}

// Copies keep the journal's order, whatever order the kinds are listed in; an empty list selects
// nothing.
std::vector<Entry> Journal::only(std::initializer_list<Call> calls) const {
    std::vector<Entry> selected;
    std::copy_if(entries.begin(), entries.end(), std::back_inserter(selected),
                 [calls](const Entry& entry) {
                     return std::find(calls.begin(), calls.end(), entry.call) != calls.end();
                 });
    return selected;
}

std::int32_t Journal::count(Call call) const {
    return static_cast<std::int32_t>(std::count_if(
        entries.begin(), entries.end(), [call](const Entry& entry) { return entry.call == call; }));
}

} // namespace qx::unit
