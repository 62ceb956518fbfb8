#pragma once
// Test signals of the tool's own for a plugin's audio inputs, each a stream that continues
// from call to call. Samples are computed the same way on every platform.

#include <cstdint>
#include <span>

namespace qxhost {

// -6 dBFS: room above the signal for an effect that adds gain.
inline constexpr float kSignalAmplitude = 0.5F;

class Signal {
public:
    Signal() = default;
    virtual ~Signal() = default;
    Signal(const Signal&) = delete;
    Signal& operator=(const Signal&) = delete;
    Signal(Signal&&) = delete;
    Signal& operator=(Signal&&) = delete;

    // Writes the next samples.size() samples of the stream.
    virtual void generate(std::span<float> samples) = 0;
};

class SineSignal final : public Signal {
public:
    SineSignal(double frequency, double sampleRate, float amplitude = kSignalAmplitude);
    void generate(std::span<float> samples) override;

private:
    double cyclesPerSample_;
    float amplitude_;
    std::int64_t position_ = 0;
};

// Uniform white noise in [-amplitude, amplitude), the same sequence for the same seed.
class NoiseSignal final : public Signal {
public:
    explicit NoiseSignal(std::uint64_t seed, float amplitude = kSignalAmplitude);
    void generate(std::span<float> samples) override;

private:
    std::uint64_t state_;
    float amplitude_;
};

// One sample of height at the start of the stream, silence after it.
class ImpulseSignal final : public Signal {
public:
    explicit ImpulseSignal(float height = 1.0F) : height_(height) {}
    void generate(std::span<float> samples) override;

private:
    float height_;
    bool given_ = false;
};

} // namespace qxhost
