// A plugin that does nothing but own many input pins, so that a host can measure what the
// pin lookup of each event costs as the registry grows. Built as a module of its own and
// loaded like any other; it is never shipped.

#include "MpBase2.h"
#include "MpControlPin.h"
#include "MpFactory.h"
#include "qx/MpPinCodes.h"

#include <array>
#include <cstdint>

namespace {

template <std::int32_t PinCount> class PinProbe final : public qx::MpBase2 {
public:
    PinProbe() {
        for (auto& pin : probePins) {
            registerPin(pin);
        }
    }

private:
    ~PinProbe() override = default;

    std::array<qx::MpControlPin<std::int32_t, qx::PinDirectionIn, qx::PinDatatypeEnum>, PinCount>
        probePins;
};

template <std::int32_t PinCount> qx::IMpUnknown* createPinProbe() {
    return static_cast<qx::IMpPlugin2*>(new PinProbe<PinCount>());
}

constexpr std::int32_t kSubType = 0;
constexpr std::int32_t kFewPins = 2;
constexpr std::int32_t kSomePins = 16;
constexpr std::int32_t kManyPins = 256;

const qx::MpPluginRegistration fewPins(kSubType, u"QX Probe 2", &createPinProbe<kFewPins>);
const qx::MpPluginRegistration somePins(kSubType, u"QX Probe 16", &createPinProbe<kSomePins>);
const qx::MpPluginRegistration manyPins(kSubType, u"QX Probe 256", &createPinProbe<kManyPins>);

} // namespace
