#pragma once
/// @file
/// The host's event record: one block's events as a singly linked list in non-decreasing
/// sampleOffset order. Records and their value bytes belong to the host; the module reads them
/// only during the process call that received them and keeps no pointer afterwards.

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace qx {

/// One event of a block, as the host's 40-byte record.
struct MpEventRecord {
    std::int32_t sampleOffset;  ///< sample index within the block at which the event takes effect
    std::int32_t eventType;     ///< one of the event types below, or any other value (passed over)
    std::int32_t pinId;         ///< pin addressed by types 100 to 103
    std::int32_t size;          ///< number of value bytes
    std::uint8_t inlineData[8]; ///< value bytes, when externalData is null
    const void* externalData;   ///< value bytes held outside the record, or null
    const MpEventRecord* next;  ///< next record, or null at the end of the list
};

static_assert(sizeof(MpEventRecord) == 40);
static_assert(offsetof(MpEventRecord, sampleOffset) == 0);
static_assert(offsetof(MpEventRecord, eventType) == 4);
static_assert(offsetof(MpEventRecord, pinId) == 8);
static_assert(offsetof(MpEventRecord, size) == 12);
static_assert(offsetof(MpEventRecord, inlineData) == 16);
static_assert(offsetof(MpEventRecord, externalData) == 24);
static_assert(offsetof(MpEventRecord, next) == 32);

/// Event types. 100 to 102 count as a pin change; 103 is delivered to its pin but is no change;
/// 104 has the plugin announce its outputs.
inline constexpr std::int32_t EventPinValue = 100;
inline constexpr std::int32_t EventPinNotice1 = 101;
inline constexpr std::int32_t EventPinNotice2 = 102;
inline constexpr std::int32_t EventPinNotice3 = 103;
inline constexpr std::int32_t EventStart = 104;

/// For an audio input, EventPinNotice1 carries whether its signal streams: value bytes that
/// form a 32-bit integer (fewer bytes fill its first bytes) other than 0 mean streaming, 0
/// means the input holds one value from the event's sample on. An input counts as streaming
/// until told otherwise. It is a pin change like any type-101 event.
inline constexpr std::int32_t EventInputStreaming = EventPinNotice1;

constexpr bool isPinEvent(std::int32_t type) noexcept {
    return type >= EventPinValue && type <= EventPinNotice3;
}
constexpr bool isPinChange(std::int32_t type) noexcept {
    return type >= EventPinValue && type <= EventPinNotice2;
}

/// The value bytes: at externalData when it is set, else in the record itself.
inline const void* valueBytes(const MpEventRecord& event) noexcept {
    return event.externalData != nullptr ? event.externalData
                                         : static_cast<const void*>(event.inlineData);
}

/// The streaming state an EventInputStreaming record carries into *streaming; false, with
/// *streaming untouched, for a record of no value bytes.
inline bool inputStreamingState(const MpEventRecord& event, bool* streaming) noexcept {
    if (event.size <= 0) {
        return false;
    }
    std::int32_t state = 0;
    const std::size_t count = event.size < std::int32_t{sizeof state}
                                  ? static_cast<std::size_t>(event.size)
                                  : sizeof state;
    std::memcpy(&state, valueBytes(event), count);
    *streaming = state != 0;
    return true;
}

} // namespace qx
