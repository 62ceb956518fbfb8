#include "validate/ControlValues.h"

#include <array>
#include <cstring>
#include <limits>

namespace qxhost::validate {

namespace {

constexpr float kOrdinaryFloat = 0.5F;
constexpr std::int32_t kOrdinaryWhole = 1;
constexpr float kTiny = 1e-30F;
constexpr float kHuge = 1e30F;
constexpr std::int32_t kOtherTrue = 2;
constexpr std::int32_t kEnumOvershoot = 1;
// Powers of two at which tables and shifts end: 2^4 up to 2^30, each with its neighbours.
constexpr int kFirstPower = 4;
constexpr int kLastPower = 30;
constexpr int kPowerStep = 2;

template <typename T> std::vector<std::uint8_t> bytesOf(T value) {
    std::vector<std::uint8_t> bytes(sizeof value);
    std::memcpy(bytes.data(), &value, sizeof value);
    return bytes;
}

ControlValue floatValue(float value, const std::string& text) {
    return {bytesOf(value), text};
}

ControlValue wholeValue(std::int32_t value) {
    return {bytesOf(value), std::to_string(value)};
}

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
        return floatValues();
    }
    if (pin.isEnum()) {
        std::vector<ControlValue> values;
        const auto labels = static_cast<std::int32_t>(pin.enumLabels.size());
        for (std::int32_t i = 0; i < labels; ++i) {
            values.push_back({bytesOf(i), std::to_string(i) + " (\"" +
                                              pin.enumLabels[static_cast<std::size_t>(i)] + "\")"});
        }
        for (const std::int32_t outside :
             {-1, labels, labels + kEnumOvershoot, std::numeric_limits<std::int32_t>::max(),
              std::numeric_limits<std::int32_t>::min()}) {
            values.push_back({bytesOf(outside), std::to_string(outside) + " (no label)"});
        }
        return values;
    }
    if (pin.datatype == "bool") {
        return {wholeValue(0), wholeValue(1), wholeValue(kOtherTrue), wholeValue(-1),
                wholeValue(std::numeric_limits<std::int32_t>::min())};
    }
    return wholeValues();
}

ControlValue ordinaryValue(const PinDescription& pin) {
    if (pin.datatype == "float") {
        return floatValue(kOrdinaryFloat, "0.5");
    }
    if (pin.isEnum() || pin.datatype == "bool") {
        return wholeValue(0);
    }
    return wholeValue(kOrdinaryWhole);
}

} // namespace qxhost::validate
