/*
 * Turns a sequence of Ev into linked records inside one vector, sized before any link is taken
 * because growing it later would move the records.
 */
#include "support/EventList.h"

#include <cstring>

namespace qx::unit {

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
        // The last record links to null, which ends the list.
        record.next = i + 1 < events.size() ? &records[i + 1] : nullptr;
    }
}

} // namespace qx::unit
