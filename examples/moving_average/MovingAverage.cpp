// An eight-tap moving average that sums its window afresh for every sample. Nothing feeds
// back: a NaN or an infinity stays in the window for eight samples and then is gone, so the
// output recovers seven samples after the last special value went in. (A running sum, which
// adds the new sample and subtracts the oldest, would keep a NaN for ever.)

#include "MpAudioPin.h"
#include "MpBase2.h"
#include "MpPluginClass.h"

#include <array>
#include <cstdint>
#include <numeric>

namespace {

constexpr std::size_t kTaps = 8;

class MovingAverage final : public qx::MpBase2 {
public:
    MovingAverage() {
        registerPin(input);  // pin 0, "Input"
        registerPin(output); // pin 1, "Output"
        setSleepPolicy(qx::SleepPolicy::Never);
        selectWorkRoutine(&MovingAverage::average);
    }

    void average(std::int32_t sampleCount) noexcept {
        const float* in = input.buffer();
        float* out = output.buffer();
        if (in == nullptr || out == nullptr) {
            return;
        }
        for (std::int32_t i = blockPosition; i < blockPosition + sampleCount; ++i) {
            window[next] = in[i];
            next = (next + 1) % kTaps;
            out[i] = std::accumulate(window.begin(), window.end(), 0.0F) / kTaps;
        }
    }

private:
    ~MovingAverage() override = default;

    qx::AudioInPin input;
    qx::AudioOutPin output;
    std::array<float, kTaps> window{};
    std::size_t next = 0; // where the next input sample goes
};

// NOLINTNEXTLINE(cert-err58-cpp): a registration that cannot be made fails the module's load.
const qx::MpPluginClass<MovingAverage> movingAverageClass(u"QX Moving Average");

} // namespace
