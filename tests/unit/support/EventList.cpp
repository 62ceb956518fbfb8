#include "support/EventList.h"

#include <cstring>

namespace qx::unit {

Ev pinValue(std::int32_t offset, std::int32_t pinId, std::int32_t value) {
    Ev event{offset, EventPinValue, pinId, kValueWidth};
    std::memcpy(&event.inlineBytes, &value, sizeof value);
    return event;
}

Ev pinEvent(std::int32_t offset, std::int32_t type, std::int32_t pinId) {
    return Ev{offset, type, pinId};
}

Ev startAt(std::int32_t offset) {
    return Ev{offset, EventStart};
}

EventList::EventList(const std::vector<Ev>& events) : records(events.size()) {
    for (std::size_t i = 0; i < events.size(); ++i) {
        MpEventRecord& record = records[i];
        const Ev& event = events[i];
        record.sampleOffset = event.offset;
        record.eventType = event.type;
        record.pinId = event.pinId;
        record.size = event.size;
        std::memcpy(record.inlineData, &event.inlineBytes, sizeof record.inlineData);
        record.externalData = event.external;
        record.next = i + 1 < events.size() ? &records[i + 1] : nullptr;
    }
}

} // namespace qx::unit
