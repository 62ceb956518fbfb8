/*
 * Collects event records in a vector and links them when the head is asked for. Records stay in
 * the order they were added and are not sorted, so callers add them by ascending offset.
 */
#include "EventList.h"

#include <cstring>

namespace qxbench {

EventList& EventList::start(std::int32_t offset) {
    qx::MpEventRecord record{};
    record.sampleOffset = offset;
    record.eventType = qx::EventStart;
    records.push_back(record);
    return *this;
}

EventList& EventList::value(std::int32_t offset, std::int32_t pinId, std::int32_t value) {
    qx::MpEventRecord record{};
    record.sampleOffset = offset;
    record.eventType = qx::EventPinValue;
    record.pinId = pinId;
    record.size = sizeof value;
    std::memcpy(record.inlineData, &value, sizeof value);
    records.push_back(record);
    return *this;
}

const qx::MpEventRecord* EventList::head() noexcept {
    if (records.empty()) {
        return nullptr;
    }
    // Linking waits until now because push_back may move the records and leave earlier links
    // dangling.
    for (std::size_t i = 0; i + 1 < records.size(); ++i) {
        records[i].next = &records[i + 1];
    }
    records.back().next = nullptr;
    return records.data();
}

EventList modeValuesSpread(std::int32_t count, std::int32_t blockLength, std::int32_t mode) {
    EventList events;
    for (std::int32_t i = 0; i < count; ++i) {
        // Four events over 64 samples land at 0, 16, 32 and 48; offsets stay distinct while count
        // is at most blockLength.
        events.value(i * blockLength / count, kModePin, mode);
    }
    return events;
}

} // namespace qxbench
