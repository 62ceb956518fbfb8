#pragma once
// Builds one block's event list as a host hands it over: records linked in the order they
// were added, with the value bytes inline or held outside the record.

#include "qx/MpEventRecord.h"

#include <cstdint>
#include <deque>

namespace qx::test {

class EventList {
public:
    EventList() = default;
    EventList(const EventList&) = delete;
    EventList& operator=(const EventList&) = delete;
    EventList(EventList&&) = delete;
    EventList& operator=(EventList&&) = delete;

    // A 4-byte EventPinValue with the value in the record's own bytes.
    EventList& pinValue(std::int32_t offset, std::int32_t pinId, std::int32_t value);
    // A 4-byte EventPinValue whose bytes lie outside the record; the record's own bytes hold
    // decoy, which must not be read.
    EventList& externalPinValue(std::int32_t offset, std::int32_t pinId, std::int32_t value,
                                std::int32_t decoy);
    EventList& start(std::int32_t offset);
    // Any other record, without value bytes.
    EventList& event(std::int32_t offset, std::int32_t type, std::int32_t pinId);

    // The first record, or null for an empty list.
    const MpEventRecord* head() const noexcept {
        return records.empty() ? nullptr : &records.front();
    }

private:
    MpEventRecord& append(std::int32_t offset, std::int32_t type, std::int32_t pinId);

    // Deques keep every element where it is, so the links and external bytes stay valid.
    std::deque<MpEventRecord> records;
    std::deque<std::int32_t> externalValues;
};

} // namespace qx::test
