/*
 * Builds the values that checks send to control pins, as raw bytes paired with the text a failure
 * prints. extremeValues picks a list by the pin's datatype and joins the pin's own labels or
 * bounds to it; ordinaryValue gives the neutral value that otherValue steps away from and that the
 * start lists are filled with. Nothing is kept between calls: results are computed from the
 * description passed in. The order of a list matters to callers, because checkControlValues builds
 * its case keys from a value's index.
 */
#include "validate/ControlValues.h"

#include "description/PinValue.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <utility>

namespace qxhost::validate {

namespace {

constexpr float kOrdinaryFloat = 0.5F;
constexpr float kOtherFloat = 0.25F;
constexpr double kOtherFraction = 4.0;
constexpr std::int32_t kOrdinaryWhole = 1;
constexpr float kTiny = 1e-30F;
constexpr float kHuge = 1e30F;
constexpr std::int32_t kOtherTrue = 2;
constexpr std::int32_t kEnumOvershoot = 1;
// The number of values extremeValues adds after the labels. labelValues reserves room for them
// ahead, so the two should change together, though a mismatch costs no more than a reallocation.
constexpr std::size_t kOutsideLabels = 5;
// Powers of two at which tables and shifts end: 2^4 up to 2^30, each with its neighbours.
constexpr int kFirstPower = 4;
// With a step of 2 the next power would be 32, too large for a 32-bit number; at 30 even the upper
// neighbour, 1073741825, still fits.
constexpr int kLastPower = 30;
constexpr int kPowerStep = 2;

// Copies the memory as it stands, so -0 and subnormals keep their bit patterns. The length is that
// of the type, 4 bytes for both float and int32.
template <typename T> std::vector<std::uint8_t> bytesOf(T value) {
    std::vector<std::uint8_t> bytes(sizeof value);
    std::memcpy(bytes.data(), &value, sizeof value);
    return bytes;
}

ControlValue floatValue(float value, const std::string& text) {
    return {bytesOf(value), text};
}

// Nine significant digits are enough to tell any two floats apart: 0.1 narrowed to float prints as
// 0.100000001.
std::string numberText(float value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.9g", static_cast<double>(value));
    return text;
}

ControlValue wholeValue(std::int32_t value) {
    return {bytesOf(value), std::to_string(value)};
}

// A value inserted here shifts all that follow, the pin's bounds included, and so changes what an
// existing case key names: in 3:12:mid, index 12 is NaN.
std::vector<ControlValue> floatValues() {
    using Limits = std::numeric_limits<float>;
    return {floatValue(0.0F, "0"),
            floatValue(-0.0F, "-0"),
            floatValue(1.0F, "1"),
            floatValue(-1.0F, "-1"),
            floatValue(kTiny, "1e-30"),
            floatValue(-kTiny, "-1e-30"),
            floatValue(kHuge, "1e30"),
            floatValue(-kHuge, "-1e30"),
            floatValue(Limits::max(), "the largest float"),
            floatValue(-Limits::max(), "the most negative float"),
            floatValue(Limits::denorm_min(), "the smallest subnormal"),
            floatValue(-Limits::denorm_min(), "the smallest negative subnormal"),
            floatValue(Limits::quiet_NaN(), "NaN"),
            floatValue(Limits::infinity(), "+inf"),
            floatValue(-Limits::infinity(), "-inf")};
}

std::vector<ControlValue> wholeValues() {
    std::vector<ControlValue> values = {wholeValue(0), wholeValue(1), wholeValue(-1),
                                        wholeValue(std::numeric_limits<std::int32_t>::max()),
                                        wholeValue(std::numeric_limits<std::int32_t>::min())};
    // Fourteen powers with four values each add 56 to the five above; the first round gives 15,
    // 16, 17 and -16.
    for (int power = kFirstPower; power <= kLastPower; power += kPowerStep) {
        const std::int32_t at = std::int32_t{1} << power;
        for (const std::int32_t value : {at - 1, at, at + 1, -at}) {
            values.push_back(wholeValue(value));
        }
    }
    return values;
}

} // namespace

std::vector<ControlValue> extremeValues(const PinDescription& pin) {
    if (pin.datatype == "float") {
        std::vector<ControlValue> values = floatValues();
        // Duplicates are kept: a range of 0 to 1 repeats the 0 and 1 of indexes 0 and 2 at 15 and
        // 16, under case keys of their own.
        for (ControlValue& bound : boundValues(pin)) {
            values.push_back(std::move(bound));
        }
        return values;
    }
    if (pin.isEnum()) {
        std::vector<ControlValue> values = labelValues(pin);
        // Labels count from 0, so their number is the first index without one: three labels give
        // -1, 3, 4 and the two 32-bit extremes as outside values.
        const auto labels = static_cast<std::int32_t>(pin.enumLabels.size());
        for (const std::int32_t outside :
             {-1, labels, labels + kEnumOvershoot, std::numeric_limits<std::int32_t>::max(),
              std::numeric_limits<std::int32_t>::min()}) {
            values.push_back({bytesOf(outside), std::to_string(outside) + " (no label)"});
        }
        return values;
    }
    // The last three are patterns that a test against 0 takes for true but a comparison with 1
    // does not.
    if (pin.datatype == "bool") {
        return {wholeValue(0), wholeValue(1), wholeValue(kOtherTrue), wholeValue(-1),
                wholeValue(std::numeric_limits<std::int32_t>::min())};
    }
    std::vector<ControlValue> values = wholeValues();
    for (ControlValue& bound : boundValues(pin)) {
        values.push_back(std::move(bound));
    }
    return values;
}

std::vector<ControlValue> labelValues(const PinDescription& pin) {
    std::vector<ControlValue> values;
    if (!pin.isEnum()) {
        return values;
    }
    values.reserve(pin.enumLabels.size() + kOutsideLabels);
    const auto labels = static_cast<std::int32_t>(pin.enumLabels.size());
    for (std::int32_t i = 0; i < labels; ++i) {
        values.push_back({bytesOf(i), std::to_string(i) + " (\"" +
                                          pin.enumLabels[static_cast<std::size_t>(i)] + "\")"});
    }
    return values;
}

std::vector<ControlValue> boundValues(const PinDescription& pin) {
    std::vector<ControlValue> values;
    if (pin.datatype != "float" && pin.datatype != "int") {
        return values;
    }
    // The minimum comes first; a range open at one end yields a single value.
    for (const auto& bound : {pin.minimum, pin.maximum}) {
        if (!bound) {
            continue;
        }
        if (pin.datatype == "float") {
            // The text is made from the narrowed number, so a failure shows what the pin was given
            // rather than what the description says.
            const auto value = static_cast<float>(*bound);
            values.push_back(floatValue(value, numberText(value)));
        } else {
            values.push_back(wholeValue(static_cast<std::int32_t>(std::ceil(*bound))));
        }
    }
    return values;
}

ControlValue otherValue(const PinDescription& pin) {
    const ControlValue ordinary = ordinaryValue(pin);
    if (pin.datatype == "float") {
        float from = 0.0F;
        std::memcpy(&from, ordinary.bytes.data(), sizeof from);
        // Without a range this stands: 0.25, or 0.5 when the ordinary value is 0.25 already.
        float other = from == kOtherFloat ? kOrdinaryFloat : kOtherFloat;
        if (pin.minimum && pin.maximum) {
            // A quarter of the way from the ordinary value to the farther bound.
            const double low = *pin.minimum;
            const double high = *pin.maximum;
            // In a range of 0 to 1, an ordinary 0.5 is equally far from both ends and moves up, to
            // 0.625; an ordinary 1 moves down, to 0.75.
            const double far = from - low > high - from ? low : high;
            other = static_cast<float>(from + (far - from) / kOtherFraction);
        } else if (pin.minimum || pin.maximum) {
            // With a single bound the step leads away from it, so it cannot cross it.
            other = from + (pin.minimum ? kOtherFloat : -kOtherFloat);
        }
        return floatValue(other, numberText(other));
    }
    if (pin.isEnum()) {
        return wholeValue(pin.enumLabels.size() > 1 ? 1 : 0);
    }
    std::int32_t from = 0;
    std::memcpy(&from, ordinary.bytes.data(), sizeof from);
    if (pin.datatype == "bool") {
        return wholeValue(from == 0 ? 1 : 0);
    }
    // Steps up unless that would pass the maximum: 10 with a maximum of 10 becomes 9.
    const bool roomAbove = !pin.maximum || from + 1 <= *pin.maximum;
    return wholeValue(roomAbove ? from + 1 : from - 1);
}

// The pointers lead into plugin.pins, so the plugin must outlive the list and its pins must not be
// moved meanwhile.
std::vector<const PinDescription*> controlInputs(const PluginDescription& plugin) {
    std::vector<const PinDescription*> pins;
    for (const PinDescription& pin : plugin.pins) {
        if (pin.direction == PinDirection::In && !pin.isAudio()) {
            pins.push_back(&pin);
        }
    }
    return pins;
}

EventList ordinaryStart(const PluginDescription& plugin) {
    EventList first;
    first.addStart(0);
    for (const PinDescription* control : controlInputs(plugin)) {
        first.addPinValue(0, control->id, ordinaryValue(*control).bytes);
    }
    return first;
}

EventList startWith(const PluginDescription& plugin, const PinDescription& pin,
                    const ControlValue& value) {
    EventList first;
    first.addStart(0);
    for (const PinDescription* control : controlInputs(plugin)) {
        // The pin is matched by address, so it must be an element of this plugin's own pins; a
        // copy with the same id would match nothing and every control would get its ordinary
        // value.
        first.addPinValue(0, control->id,
                          control == &pin ? value.bytes : ordinaryValue(*control).bytes);
    }
    return first;
}

ControlValue ordinaryValue(const PinDescription& pin) {
    // One bound is reason enough to ask initialPinValue, as the fixed fallbacks below could lie
    // outside a declared range.
    if (pin.defaultValue || pin.minimum || pin.maximum) {
        PinValue initial = initialPinValue(pin);
        return {std::move(initial.bytes), initial.shown};
    }
    if (pin.datatype == "float") {
        return floatValue(kOrdinaryFloat, "0.5");
    }
    if (pin.isEnum() || pin.datatype == "bool") {
        return wholeValue(0);
    }
    return wholeValue(kOrdinaryWhole);
}

bool insideRange(const PinDescription& pin, const ControlValue& value) {
    // With no declared range nothing counts as inside, so checkControlValues does not judge the
    // output while such a value is held. The size test guards the 4-byte copies below.
    if (!(pin.minimum || pin.maximum) || value.bytes.size() != sizeof(float)) {
        return false;
    }
    double number = 0.0;
    if (pin.datatype == "float") {
        float given = 0.0F;
        std::memcpy(&given, value.bytes.data(), sizeof given);
        number = given;
    } else if (pin.datatype == "int") {
        std::int32_t given = 0;
        std::memcpy(&given, value.bytes.data(), sizeof given);
        number = given;
    } else {
        return false;
    }
    // A NaN is inside no range.
    return number == number && !(pin.minimum && number < *pin.minimum) &&
           !(pin.maximum && number > *pin.maximum);
}

} // namespace qxhost::validate
