/*
 * Appends records to a deque and points each earlier record's next at its successor, so head()
 * gives a chain that a plugin's process can walk. The public add methods return the list itself,
 * so calls can be strung together.
 */
#include "EventList.h"

#include <cstring>

namespace qx::test {

namespace {
constexpr std::int32_t kValueSize = sizeof(std::int32_t);
} // namespace

MpEventRecord& EventList::append(std::int32_t offset, std::int32_t type, std::int32_t pinId) {
    MpEventRecord& record = records.emplace_back();
    record.sampleOffset = offset;
    record.eventType = type;
    record.pinId = pinId;
    if (records.size() > 1) {
        records[records.size() - 2].next = &record;
    }
    return record;
}

EventList& EventList::pinValue(std::int32_t offset, std::int32_t pinId, std::int32_t value) {
    MpEventRecord& record = append(offset, EventPinValue, pinId);
    record.size = kValueSize;
    std::memcpy(record.inlineData, &value, sizeof value);
    return *this;
}

EventList& EventList::externalPinValue(std::int32_t offset, std::int32_t pinId, std::int32_t value,
                                       std::int32_t decoy) {
    pinValue(offset, pinId, decoy);
    // pinValue has already set the size and put the decoy inline; this adds only a pointer to the
    // list's own copy, valid as long as the list lives.
    records.back().externalData = &externalValues.emplace_back(value);
    return *this;
}

EventList& EventList::start(std::int32_t offset) {
    append(offset, EventStart, 0);
    return *this;
}

EventList& EventList::event(std::int32_t offset, std::int32_t type, std::int32_t pinId) {
    append(offset, type, pinId);
    return *this;
}

} // namespace qx::test
