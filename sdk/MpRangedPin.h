#pragma once
/// @file
/// Input control pins that keep their value inside a range: what the description's min and
/// max say of the pin, stated to the framework beside the pin's default. A value from the
/// host outside the range is taken at the nearest bound, and a NaN as the default, so a
/// plugin uses value as it stands, whatever a host sends.

#include "MpControlPin.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

namespace qx {

/// An input control pin of a number type, holding initial until the host sends a value and
/// keeping every value within [minimum, maximum].
template <typename T, std::int32_t Datatype>
class MpRangedInPin final : public MpControlPin<T, PinDirectionIn, Datatype> {
    static_assert(std::is_same_v<T, float> || std::is_same_v<T, std::int32_t>,
                  "a range is for float and int pins");

public:
    /// initial lies in [minimum, maximum], which is not empty.
    MpRangedInPin(T initial, T minimum, T maximum) noexcept
        : MpControlPin<T, PinDirectionIn, Datatype>(initial), initialValue(initial),
          lowest(minimum), highest(maximum) {}

    void takeRawValue(std::int32_t size, const void* data) noexcept override {
        MpControlPinBase<T, Datatype>::takeRawValue(size, data);
        if constexpr (std::is_same_v<T, float>) {
            if (std::isnan(this->value)) {
                this->value = initialValue;
                return;
            }
        }
        this->value = std::clamp(this->value, lowest, highest);
    }

    T minimum() const noexcept { return lowest; }
    T maximum() const noexcept { return highest; }

private:
    T initialValue;
    T lowest;
    T highest;
};

/// A float input with a range, e.g. RangedFloatInPin feedback{0.35F, 0.0F, 0.95F}.
using RangedFloatInPin = MpRangedInPin<float, kPinDatatypeFloat>;
/// A 32-bit signed integer input with a range.
using RangedIntInPin = MpRangedInPin<std::int32_t, kPinDatatypeInt>;

} // namespace qx
