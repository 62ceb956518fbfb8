#pragma once
// A block's event list as the host hands it over: records linked in the given order.

#include "qx/MpEventRecord.h"

#include <cstdint>
#include <initializer_list>
#include <vector>

namespace qx::unit {

// One record to be linked; value bytes inline unless external is set.
struct Ev {
    std::int32_t offset;
    std::int32_t type;
    std::int32_t pinId = 0;
    std::int32_t size = 0;
    std::uint64_t inlineBytes = 0;
    const void* external = nullptr;
};

inline constexpr std::int32_t kValueWidth = 4;

// A pin value of one 32-bit int held in the record itself (its bytes in little-endian order,
// as on every machine the module is built for).
constexpr Ev pinValue(std::int32_t offset, std::int32_t pinId, std::int32_t value) noexcept {
    return Ev{offset, EventPinValue, pinId, kValueWidth,
              static_cast<std::uint64_t>(static_cast<std::uint32_t>(value))};
}
constexpr Ev pinEvent(std::int32_t offset, std::int32_t type, std::int32_t pinId) noexcept {
    return Ev{offset, type, pinId};
}
constexpr Ev startAt(std::int32_t offset) noexcept {
    return Ev{offset, EventStart};
}

class EventList {
public:
    EventList(std::initializer_list<Ev> events) : EventList(std::vector<Ev>(events)) {}
    explicit EventList(const std::vector<Ev>& events);
    // The records never move, so the links stay valid; not copyable for the same reason.
    EventList(const EventList&) = delete;
    EventList& operator=(const EventList&) = delete;
    EventList(EventList&&) = delete;
    EventList& operator=(EventList&&) = delete;
    ~EventList() = default;

    // The head of the list, or null for no events.
    const MpEventRecord* head() const noexcept {
        return records.empty() ? nullptr : records.data();
    }
    const MpEventRecord& operator[](std::size_t index) const { return records.at(index); }

private:
    std::vector<MpEventRecord> records;
};

} // namespace qx::unit
