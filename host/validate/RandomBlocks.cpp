/*
 * Draws block lengths and event lists for one plugin from a single seeded engine, so the same
 * seed, session and order of calls give the same run again. The constructor settles the longest
 * block and gathers the control inputs, and the lengths, countdowns and events that follow are
 * drawn within or around those. Since each draw moves the engine on, adding, dropping or
 * reordering one changes everything drawn after it for a given seed.
 */
#include "validate/RandomBlocks.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace qxhost::validate {

namespace {

// Of any four in a row, counting round, one is a whole number of eight samples (32 bytes).
constexpr std::array<std::int32_t, 6> kMaxBlocks = {1, 7, 16, 64, 333, 1024};
constexpr std::int32_t kMostEvents = 6;
constexpr std::int32_t kMostInconsistentEvents = 10;
constexpr std::int32_t kOffsetOvershoot = 3;
constexpr std::int32_t kLargestValueSize = 16;
constexpr std::int32_t kFirstForeignType = 98;
constexpr std::int32_t kLastForeignType = 106;
constexpr std::int32_t kUnlistedPin = 1000;
constexpr std::int32_t kEnumOvershoot = 2;
constexpr float kFloatRange = 1000.0F;

// Copies the value as it lies in memory, in the machine's own byte order, so T must be trivially
// copyable.
template <typename T> std::vector<std::uint8_t> bytesOf(const T& value) {
    std::vector<std::uint8_t> bytes(sizeof value);
    std::memcpy(bytes.data(), &value, sizeof value);
    return bytes;
}

} // namespace

RandomBlocks::RandomBlocks(const PluginDescription& plugin, std::uint64_t seed,
                           std::int32_t session)
    : plugin_(plugin), random_(seed) {
    // The seed picks where in the table to begin and the session steps on from there, wrapping
    // round: a first place of 4 in session 3 gives (4 + 3) % 6 = 1, a longest block of 7.
    const auto first = static_cast<std::size_t>(between(0, kMaxBlocks.size() - 1));
    maxBlock_ = kMaxBlocks[(first + static_cast<std::size_t>(session)) % kMaxBlocks.size()];
    for (const PinDescription& pin : plugin.pins) {
        if (pin.direction == PinDirection::In && !pin.isAudio()) {
            // Points into the caller's description, which must outlive this object with its pins
            // left in place.
            controlInputs_.push_back(&pin);
        }
    }
}

// Both ends can be drawn, and low must not exceed high, so callers rule out empty ranges first.
std::int32_t RandomBlocks::between(std::int32_t low, std::int32_t high) {
    return std::uniform_int_distribution<std::int32_t>(low, high)(random_);
}

bool RandomBlocks::coin() {
    return between(0, 1) == 1;
}

// Zero can come out too, a block for which consistentEvents gives no events.
std::int32_t RandomBlocks::nextLength() {
    // Full blocks are the common case and the one that reaches the buffer's end.
    return coin() ? maxBlock_ : between(0, maxBlock_);
}

// Reaches past one block: with a longest block of 64 it is 0 to 128.
std::int32_t RandomBlocks::nextCountdown() {
    return between(0, 2 * maxBlock_);
}

std::vector<std::uint8_t> RandomBlocks::validValue(const PinDescription& pin) {
    // Inside the range the description gives, as a host keeps to it.
    const double low = pin.minimum.value_or(-kFloatRange);
    const double high = pin.maximum.value_or(kFloatRange);
    if (pin.datatype == "float") {
        return bytesOf(std::uniform_real_distribution<float>(static_cast<float>(low),
                                                             static_cast<float>(high))(random_));
    }
    // Rounding inwards keeps whole numbers within fractional bounds: 0.5 to 3.7 gives 1 to 3. An
    // int without either bound is not drawn from the wide default range but falls through to the
    // cases below.
    if (pin.datatype == "int" && (pin.minimum || pin.maximum)) {
        return bytesOf(between(static_cast<std::int32_t>(std::ceil(low)),
                               static_cast<std::int32_t>(std::floor(high))));
    }
    if (pin.isEnum() && !pin.enumLabels.empty()) {
        return bytesOf(between(0, static_cast<std::int32_t>(pin.enumLabels.size()) - 1));
    }
    return bytesOf(between(0, 1));
}

EventList RandomBlocks::firstEvents() {
    EventList events;
    events.addStart(0);
    for (const PinDescription* pin : controlInputs_) {
        events.addPinValue(0, pin->id, validValue(*pin));
    }
    return events;
}

EventList RandomBlocks::consistentEvents(std::int32_t blockLength) {
    EventList events;
    // An empty block has no valid offset, and the draw below would get the range 0 to -1.
    if (blockLength <= 0) {
        return events;
    }
    std::vector<std::int32_t> offsets(static_cast<std::size_t>(between(0, kMostEvents)));
    for (std::int32_t& offset : offsets) {
        offset = between(0, blockLength - 1);
    }
    // Sorted before the events are made, so the list is in time order; equal offsets may remain.
    std::sort(offsets.begin(), offsets.end());
    for (const std::int32_t offset : offsets) {
        const std::int32_t kind = between(0, 3);
        // Without control inputs every event becomes a start, which also keeps the pin draws below
        // from an empty range. Otherwise a quarter are starts, a quarter notices and half values.
        if (kind == 0 || controlInputs_.empty()) {
            events.addStart(offset);
        } else if (kind == 1) {
            const auto* pin = controlInputs_[static_cast<std::size_t>(
                between(0, static_cast<std::int32_t>(controlInputs_.size()) - 1))];
            events.addRecord(offset, between(QX_EVENT_PIN_NOTICE1, QX_EVENT_PIN_NOTICE3), pin->id,
                             {}, false);
        } else {
            const auto* pin = controlInputs_[static_cast<std::size_t>(
                between(0, static_cast<std::int32_t>(controlInputs_.size()) - 1))];
            events.addPinValue(offset, pin->id, validValue(*pin), coin());
        }
    }
    return events;
}

// Offsets are left unsorted and may fall outside the block: for a length of 64 they run from -3 to
// 67.
EventList RandomBlocks::inconsistentEvents(std::int32_t blockLength) {
    EventList events;
    const auto pinCount = static_cast<std::int32_t>(plugin_.pins.size());
    const std::int32_t count = between(1, kMostInconsistentEvents);
    for (std::int32_t i = 0; i < count; ++i) {
        const std::int32_t offset = between(-kOffsetOvershoot, blockLength + kOffsetOvershoot);
        const std::int32_t type = between(kFirstForeignType, kLastForeignType);
        // The lower limit of 0 keeps the range valid for a plugin without pins. The first entry is
        // drawn whichever one is then picked.
        const std::array<std::int32_t, 5> pins = {between(0, std::max(pinCount - 1, 0)), pinCount,
                                                  -1, kUnlistedPin, INT32_MIN};
        const std::int32_t pinId = pins[static_cast<std::size_t>(between(0, pins.size() - 1))];
        std::vector<std::uint8_t> bytes(static_cast<std::size_t>(between(0, kLargestValueSize)));
        for (std::uint8_t& byte : bytes) {
            byte = static_cast<std::uint8_t>(between(0, UINT8_MAX));
        }
        if (bytes.size() == sizeof(std::int32_t) && coin()) {
            // A plausible size with a value beyond the labels.
            const std::int32_t beyond = between(-kEnumOvershoot, kUnlistedPin);
            std::memcpy(bytes.data(), &beyond, sizeof beyond);
        }
        // The coin is tossed only for values of at most 8 bytes, so a longer one always passes
        // false.
        events.addRecord(offset, type, pinId, bytes, bytes.size() <= 8 && coin());
    }
    return events;
}

} // namespace qxhost::validate
