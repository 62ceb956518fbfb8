#pragma once
// One ordered record of everything that the probe plugin, its pins and the recording host
// see, so a test can check the order of calls across all three. Entries are plain values;
// helper functions build the expected ones.

#include <cstdint>
#include <initializer_list>
#include <iosfwd>
#include <vector>

namespace qx::unit {

enum class Call : std::int32_t {
    // Plugin side.
    Routine,          // routine, sampleCount, blockPosition, segmentEndsBlock
    PinsChanged,      // blockPosition
    StartEvent,       // blockPosition
    StreamingChanged, // isStreaming
    Handler,          // handler, eventType, pinId of the event
    Destroyed,
    // Pin side, each with the pin's tag.
    PinSetBuffer,      // tag
    PinBefore,         // tag, eventType, blockPosition
    PinOn,             // tag, eventType, blockPosition
    PinAfter,          // tag, eventType, blockPosition
    PinAnnounce,       // tag
    PinDirection,      // tag
    PinDefaultHandler, // tag
    // Host side.
    HostQuery,           // which identifier (HostIid)
    HostAddRef,          //
    HostRelease,         //
    HostSetPinValue,     // position, pinId, size
    HostSetPinStreaming, // position, pinId, streaming
    HostRequestSleep,    //
    HostFillCountdown,   // the count written
    HostReserved7,       // the operation the module never calls
    AuxCall,             // any call on the host's second interface
};

// Work routines of the probe plugin.
enum Routine : std::int32_t { RoutineA = 1, RoutineB = 2, RoutineAllocating = 3 };
// What the host was asked for.
enum HostIid : std::int32_t { AskedAux = 1, AskedServices = 2, AskedOther = 3 };

struct Entry {
    Call call;
    std::int32_t a = 0;
    std::int32_t b = 0;
    std::int32_t c = 0;
    std::int32_t d = 0;

    bool operator==(const Entry&) const = default;
};

void PrintTo(const Entry& entry, std::ostream* out);

class Journal {
public:
    void add(Entry entry) { entries.push_back(entry); }
    void clear() noexcept { entries.clear(); }
    // The entries of these kinds, in order.
    std::vector<Entry> only(std::initializer_list<Call> calls) const;
    std::int32_t count(Call call) const;

    std::vector<Entry> entries;
};

// Expected entries.
inline constexpr bool kEndsBlock = true;
inline constexpr bool kEndsAtEvent = false;

constexpr Entry routine(Routine which, std::int32_t n, std::int32_t at, bool endsBlock) noexcept {
    return {Call::Routine, which, n, at, endsBlock ? 1 : 0};
}
// A call of one of the probe's two work routines.
constexpr Entry routineA(std::int32_t n, std::int32_t at, bool endsBlock) noexcept {
    return routine(RoutineA, n, at, endsBlock);
}
constexpr Entry routineB(std::int32_t n, std::int32_t at, bool endsBlock) noexcept {
    return routine(RoutineB, n, at, endsBlock);
}
constexpr Entry pinsChanged(std::int32_t at) noexcept {
    return {Call::PinsChanged, at};
}
constexpr Entry startEvent(std::int32_t at) noexcept {
    return {Call::StartEvent, at};
}
constexpr Entry streamingChanged(bool isStreaming) noexcept {
    return {Call::StreamingChanged, isStreaming ? 1 : 0};
}
constexpr Entry handler(std::int32_t which, std::int32_t eventType, std::int32_t pinId) noexcept {
    return {Call::Handler, which, eventType, pinId};
}
constexpr Entry before(std::int32_t tag, std::int32_t eventType, std::int32_t at) noexcept {
    return {Call::PinBefore, tag, eventType, at};
}
constexpr Entry on(std::int32_t tag, std::int32_t eventType, std::int32_t at) noexcept {
    return {Call::PinOn, tag, eventType, at};
}
constexpr Entry after(std::int32_t tag, std::int32_t eventType, std::int32_t at) noexcept {
    return {Call::PinAfter, tag, eventType, at};
}
constexpr Entry announce(std::int32_t tag) noexcept {
    return {Call::PinAnnounce, tag};
}
constexpr Entry hostQuery(HostIid iid) noexcept {
    return {Call::HostQuery, iid};
}
constexpr Entry hostRelease() noexcept {
    return {Call::HostRelease};
}
constexpr Entry hostSetPinValue(std::int32_t position, std::int32_t pinId,
                                std::int32_t size) noexcept {
    return {Call::HostSetPinValue, position, pinId, size};
}
constexpr Entry hostSetPinStreaming(std::int32_t position, std::int32_t pinId,
                                    bool streaming) noexcept {
    return {Call::HostSetPinStreaming, position, pinId, streaming ? 1 : 0};
}
constexpr Entry hostRequestSleep() noexcept {
    return {Call::HostRequestSleep};
}
constexpr Entry hostFill(std::int32_t written) noexcept {
    return {Call::HostFillCountdown, written};
}

} // namespace qx::unit
