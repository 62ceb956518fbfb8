/*
 * Keeps events sorted by absolute sample position and cuts out those of one block. Since block
 * only reads the schedule, the same range can be asked for again.
 */
#include "hosting/EventSchedule.h"

#include <algorithm>

namespace qxhost {

void EventSchedule::insert(Entry entry) {
    // Inserts after entries of equal position, so events at the same sample keep the order in
    // which they were added.
    const auto after = std::upper_bound(
        entries_.begin(), entries_.end(), entry.position,
        [](std::int64_t position, const Entry& other) { return position < other.position; });
    entries_.insert(after, std::move(entry));
}

void EventSchedule::addStart(std::int64_t position) {
    insert({position, true, 0, {}});
}

void EventSchedule::addPinValue(std::int64_t position, std::int32_t pinId,
                                std::vector<std::uint8_t> bytes) {
    insert({position, false, pinId, std::move(bytes)});
}

EventList EventSchedule::block(std::int64_t blockStart, std::int32_t length) const {
    EventList events;
    const auto first = std::lower_bound(
        entries_.begin(), entries_.end(), blockStart,
        [](const Entry& entry, std::int64_t position) { return entry.position < position; });
    // The end is exclusive: for a block at 512 of length 256, position 767 gets offset 255 and 768
    // falls to the next block.
    for (auto entry = first; entry != entries_.end() && entry->position < blockStart + length;
         ++entry) {
        const auto offset = static_cast<std::int32_t>(entry->position - blockStart);
        if (entry->start) {
            events.addStart(offset);
        } else {
            events.addPinValue(offset, entry->pinId, entry->bytes);
        }
    }
    return events;
}

} // namespace qxhost
