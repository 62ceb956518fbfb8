#pragma once
// Events placed at sample positions of a whole run, handed out block by block: each block gets
// the events that fall inside it, at their offsets within it, in the order of their positions
// (events at one position in the order they were added).

#include "hosting/EventList.h"

#include <cstdint>
#include <vector>

namespace qxhost {

class EventSchedule {
public:
    void addStart(std::int64_t position);
    void addPinValue(std::int64_t position, std::int32_t pinId, std::vector<std::uint8_t> bytes);

    // The events of the block that begins at position blockStart and is length samples long.
    EventList block(std::int64_t blockStart, std::int32_t length) const;
    // The scheduled events, ordered by position.
    struct Entry {
        std::int64_t position = 0;
        bool start = false;
        std::int32_t pinId = 0;
        std::vector<std::uint8_t> bytes;
    };
    const std::vector<Entry>& entries() const { return entries_; }

private:
    void insert(Entry entry);

    std::vector<Entry> entries_;
};

} // namespace qxhost
