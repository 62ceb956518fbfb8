#pragma once
// Control pins: a value that passes between host and plugin as raw bytes. The plugin reads
// value directly; it is replaced in the first pass of a value event.

#include "MpPinBase.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace qx {

template <typename T, std::int32_t Datatype> class MpControlPinBase : public MpPinBase {
public:
    void setBuffer(float* /*buffer*/) noexcept override {}
    void beforeEvent(const MpEventRecord* event) noexcept override {
        if (event->eventType != EventPinValue) {
            return;
        }
        takeRawValue(event->size, valueBytes(*event));
        updated = true;
    }
    void afterEvent(const MpEventRecord* event) noexcept override {
        if (event->eventType == EventPinValue) {
            updated = false;
        }
    }
    std::int32_t datatype() const noexcept override { return Datatype; }
    PinHandler defaultHandler() const noexcept override { return nullptr; }

    // Copies size bytes over the first bytes of value, in memory order. Never more than the
    // width of value, and nothing for a negative count.
    virtual void takeRawValue(std::int32_t size, const void* data) noexcept {
        const std::int32_t taken = std::clamp(size, std::int32_t{0}, rawSize());
        if (taken > 0) {
            std::memcpy(&value, data, static_cast<std::size_t>(taken));
        }
    }
    virtual std::int32_t rawSize() const noexcept { return std::int32_t{sizeof(T)}; }
    virtual const void* rawData() const noexcept { return &value; }

    T value{};
    // True from the first to the third pass of a position at which a value arrived.
    bool updated = false;
};

template <typename T, std::int32_t Direction, std::int32_t Datatype>
class MpControlPin : public MpControlPinBase<T, Datatype> {
public:
    std::int32_t direction() const noexcept override { return Direction; }
    void announceInitialState() noexcept override {
        this->sendValueToHost(this->rawSize(), this->rawData());
    }
};

} // namespace qx
