#pragma once
/// @file
/// Control pins: a value that passes between host and plugin as raw bytes. The plugin reads
/// value directly; it is replaced in the first pass of a value event. The aliases at the end
/// name the pins a plugin usually declares.

#include "MpControlDatatypes.h"
#include "MpPinBase.h"
#include "qx/MpPinCodes.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace qx {

/// A bool crosses the boundary as a 32-bit integer; these are the bytes sent for false, true.
inline constexpr std::array<std::int32_t, 2> kBoolWireValues = {0, 1};

/// The part of a control pin that does not depend on its direction.
/// @tparam T the value's type: a 32-bit int, a float or a bool (which travels as 32 bits).
/// @tparam Datatype the datatype code that datatype() reports.
template <typename T, std::int32_t Datatype> class MpControlPinBase : public MpPinBase {
    static_assert(std::is_trivially_copyable_v<T> && sizeof(T) <= sizeof(std::int32_t),
                  "a control value travels as at most 4 raw bytes");

public:
    MpControlPinBase() noexcept : MpPinBase(BaseOnEvent{}) {}

    void setBuffer(float* /*buffer*/) noexcept override {}
    void beforeEvent(const MpEventRecord* event) noexcept override {
        if (event->eventType != EventPinValue) {
            return;
        }
        takeRawValue(event->size, valueBytes(*event));
        updated = true;
    }
    /// Calls the handler; final, so that a control pin without one skips the second pass.
    void onEvent(const MpEventRecord* event) noexcept final { MpPinBase::onEvent(event); }
    void afterEvent(const MpEventRecord* event) noexcept override {
        if (event->eventType == EventPinValue) {
            updated = false;
        }
    }
    std::int32_t datatype() const noexcept override { return Datatype; }
    PinHandler defaultHandler() const noexcept override { return nullptr; }

    /// Copies size bytes over the first bytes of value, in memory order. Never more than the
    /// width of value, and nothing for a negative count. A bool takes the bytes over its
    /// 32-bit form and is true when that is not 0, so any bytes give a valid bool.
    virtual void takeRawValue(std::int32_t size, const void* data) noexcept {
        if (size >= kRawWidth) {
            // The usual case, the whole value: one copy of a fixed width, which the compiler
            // makes a single load and store. A copy of a variable length, read back at once as
            // a whole value, would stall the load behind the bytewise stores.
            if constexpr (std::is_same_v<T, bool>) {
                std::int32_t wire = 0;
                std::memcpy(&wire, data, sizeof wire);
                value = wire != 0;
            } else {
                std::memcpy(&value, data, sizeof value);
            }
        } else if (size > 0) {
            takeFirstBytes(size, data);
        }
    }
    /// The number of bytes the value travels as: 4 for every value type.
    virtual std::int32_t rawSize() const noexcept { return kRawWidth; }
    /// The bytes sent to the host: value itself, or for a bool its 32-bit form.
    virtual const void* rawData() const noexcept {
        if constexpr (std::is_same_v<T, bool>) {
            return &kBoolWireValues[value ? 1 : 0];
        } else {
            return &value;
        }
    }

    /// The pin's current value. An input's is the last one the host sent (T{} before any);
    /// the plugin reads it in its hooks and routines.
    T value{};
    /// True from the first to the third pass of a position at which a value arrived, so
    /// while onEvent and onPinsChanged run for it.
    bool updated = false;

private:
    static constexpr std::int32_t kRawWidth =
        std::is_same_v<T, bool> ? std::int32_t{sizeof(std::int32_t)} : std::int32_t{sizeof(T)};

    /// Fewer bytes than the width, 1 to kRawWidth - 1: they replace only the first bytes.
    void takeFirstBytes(std::int32_t size, const void* data) noexcept {
        const auto taken = static_cast<std::size_t>(size);
        if constexpr (std::is_same_v<T, bool>) {
            std::int32_t wire = kBoolWireValues[value ? 1 : 0];
            std::memcpy(&wire, data, taken);
            value = wire != 0;
        } else {
            std::memcpy(&value, data, taken);
        }
    }
};

/// A control pin.
/// @tparam T the value's type, as for MpControlPinBase.
/// @tparam Direction PinDirectionIn (the host sends values) or PinDirectionOut (the plugin
/// sends them).
/// @tparam Datatype the datatype code, e.g. PinDatatypeEnum or kPinDatatypeFloat.
template <typename T, std::int32_t Direction, std::int32_t Datatype>
class MpControlPin : public MpControlPinBase<T, Datatype> {
public:
    MpControlPin() = default;
    /// A pin that holds initial until the host sends a value: the default the description
    /// states for the pin, so that a host that sends no first value finds the plugin as one
    /// that does. E.g. FloatInPin feedback{0.5F}.
    explicit MpControlPin(T initial) noexcept { this->value = initial; }
    std::int32_t direction() const noexcept override { return Direction; }
    /// An output sends its value at each start event; an input is never asked.
    void announceInitialState() noexcept override {
        this->sendValueToHost(this->rawSize(), this->rawData());
    }

    /// Output pins: makes newValue the pin's value and sends it to the host at position
    /// (kAtBlockPosition: the owner's blockPosition). Call it from a hook or a routine.
    void setValue(T newValue, std::int32_t position = kAtBlockPosition) noexcept
        requires(Direction == PinDirectionOut) {
        this->value = newValue;
        this->sendValueToHost(this->rawSize(), this->rawData(), position);
    }
};

/// An enumerated input, a 32-bit int; its labels are in the description's metadata.
using EnumInPin = MpControlPin<std::int32_t, PinDirectionIn, PinDatatypeEnum>;
/// An enumerated output.
using EnumOutPin = MpControlPin<std::int32_t, PinDirectionOut, PinDatatypeEnum>;
/// A float input, such as a gain or a cut-off frequency.
using FloatInPin = MpControlPin<float, PinDirectionIn, kPinDatatypeFloat>;
/// A float output.
using FloatOutPin = MpControlPin<float, PinDirectionOut, kPinDatatypeFloat>;
/// A 32-bit signed integer input.
using IntInPin = MpControlPin<std::int32_t, PinDirectionIn, kPinDatatypeInt>;
/// A 32-bit signed integer output.
using IntOutPin = MpControlPin<std::int32_t, PinDirectionOut, kPinDatatypeInt>;
/// A boolean input, such as a bypass switch.
using BoolInPin = MpControlPin<bool, PinDirectionIn, kPinDatatypeBool>;
/// A boolean output.
using BoolOutPin = MpControlPin<bool, PinDirectionOut, kPinDatatypeBool>;

} // namespace qx
