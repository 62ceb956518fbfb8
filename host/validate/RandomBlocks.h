#pragma once
// Seeded random blocks for a plugin: block lengths, and event lists that either keep the
// host's obligations (consistent) or break them in the ways a plugin must survive.

#include "description/Description.h"
#include "hosting/EventList.h"

#include <cstdint>
#include <random>

namespace qxhost::validate {

class RandomBlocks {
public:
    // session numbers the runs of one plugin from 0: successive runs take successive longest
    // blocks, so that any four of them include a block whose buffer ends right at a no-access
    // page (a length that is a whole number of the buffer's alignment).
    RandomBlocks(const PluginDescription& plugin, std::uint64_t seed, std::int32_t session);

    // The longest block of this run; buffers must hold that many samples.
    std::int32_t maxBlock() const { return maxBlock_; }
    std::int32_t nextLength();
    std::int32_t nextCountdown();
    // The first block's events: the start event and a value for every input control pin.
    EventList firstEvents();
    EventList consistentEvents(std::int32_t blockLength);
    EventList inconsistentEvents(std::int32_t blockLength);
    bool coin();

private:
    std::vector<std::uint8_t> validValue(const PinDescription& pin);
    std::int32_t between(std::int32_t low, std::int32_t high);

    const PluginDescription& plugin_;
    std::mt19937_64 random_;
    std::int32_t maxBlock_;
    std::vector<const PinDescription*> controlInputs_;
};

} // namespace qxhost::validate
