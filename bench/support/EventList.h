#pragma once
// A block's event list as the host hands it over: records in offset order, each linked to
// the next. Built once, outside the measured loop, and handed to process unchanged.

#include "qx/MpEventRecord.h"

#include <cstdint>
#include <vector>

namespace qxbench {

// Pin ids of Nanfall.
inline constexpr std::int32_t kModePin = 0;
inline constexpr std::int32_t kOutputPin = 1;
// Mode values and the patterns they put into the output.
inline constexpr std::int32_t kModePlusInf = 1;
inline constexpr std::int32_t kModeMinusInf = 2;
inline constexpr std::uint32_t kPlusInfPattern = 0x7F800000u;
inline constexpr std::uint32_t kMinusInfPattern = 0xFF800000u;

class EventList {
public:
    EventList& start(std::int32_t offset);
    // A 4-byte value event for pinId, its bytes inline.
    EventList& value(std::int32_t offset, std::int32_t pinId, std::int32_t value);

    // The head of the linked list, or null when empty. Valid until the next addition.
    const qx::MpEventRecord* head() noexcept;
    std::size_t size() const noexcept { return records.size(); }

private:
    std::vector<qx::MpEventRecord> records;
};

// count Mode value events at distinct offsets spread evenly over a block of blockLength.
EventList modeValuesSpread(std::int32_t count, std::int32_t blockLength, std::int32_t mode);

} // namespace qxbench
