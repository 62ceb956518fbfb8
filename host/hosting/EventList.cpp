/*
 * Builds the linked list of event records that a plugin reads for one block. Adding only stores
 * records and their values; head sets the links, and contents copies all the bytes for comparison.
 */
#include "hosting/EventList.h"

#include <algorithm>
#include <cstring>

namespace qxhost {

void EventList::addStart(std::int32_t offset) {
    addRecord(offset, QX_EVENT_START, 0, {}, false);
}

void EventList::addPinValue(std::int32_t offset, std::int32_t pinId,
                            const std::vector<std::uint8_t>& bytes, bool external) {
    addRecord(offset, QX_EVENT_PIN_VALUE, pinId, bytes, external);
}

void EventList::addRecord(std::int32_t offset, std::int32_t type, std::int32_t pinId,
                          const std::vector<std::uint8_t>& bytes, bool external) {
    QxEventRecord record{};
    record.sampleOffset = offset;
    record.eventType = type;
    record.pinId = pinId;
    record.size = static_cast<std::int32_t>(bytes.size());
    if (external || bytes.size() > sizeof record.inlineData) {
        // The record points into this copy, which stays in place because adding at the end of a
        // deque does not move its elements.
        external_.push_back(bytes);
        record.externalData = external_.back().data();
    } else if (!bytes.empty()) {
        std::memcpy(record.inlineData, bytes.data(), bytes.size());
    }
    records_.push_back(record);
}

const QxEventRecord* EventList::head() {
    // Links are written anew on each call, so records added since the last one are included.
    for (std::size_t i = 0; i + 1 < records_.size(); ++i) {
        records_[i].next = &records_[i + 1];
    }
    if (records_.empty()) {
        return nullptr;
    }
    records_.back().next = nullptr;
    return &records_.front();
}

std::vector<std::uint8_t> EventList::contents() const {
    std::vector<std::uint8_t> bytes;
    // The raw records include their links, so a snapshot to compare against must be taken after
    // head.
    for (const QxEventRecord& record : records_) {
        const auto* raw = reinterpret_cast<const std::uint8_t*>(&record);
        bytes.insert(bytes.end(), raw, raw + sizeof record);
    }
    for (const std::vector<std::uint8_t>& value : external_) {
        bytes.insert(bytes.end(), value.begin(), value.end());
    }
    return bytes;
}

} // namespace qxhost
