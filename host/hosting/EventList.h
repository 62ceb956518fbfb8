#pragma once
// One block's events, built by the host and linked in the order they were added.

#include "qx_contract.h"

#include <cstdint>
#include <deque>
#include <vector>

namespace qxhost {

class EventList {
public:
    void addStart(std::int32_t offset);
    // Values of up to 8 bytes travel in the record unless external is asked for.
    void addPinValue(std::int32_t offset, std::int32_t pinId,
                     const std::vector<std::uint8_t>& bytes, bool external = false);
    void addRecord(std::int32_t offset, std::int32_t type, std::int32_t pinId,
                   const std::vector<std::uint8_t>& bytes, bool external);

    bool empty() const { return records_.empty(); }
    std::size_t size() const { return records_.size(); }
    // The head of the linked list, or null without events. Valid until the next change.
    const QxEventRecord* head();
    const std::deque<QxEventRecord>& records() const { return records_; }
    // Every byte the list hands a plugin, its links and the external values among them: the
    // same before and after a call unless the plugin wrote to what it may only read.
    std::vector<std::uint8_t> contents() const;

private:
    std::deque<QxEventRecord> records_; // a deque keeps every record in place
    std::deque<std::vector<std::uint8_t>> external_;
};

} // namespace qxhost
