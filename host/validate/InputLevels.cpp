/*
 * Turns a named input level into the stream of samples a check feeds to a plugin, and into the
 * words a failure uses for it. levelSignal picks the kind of stream and its amplitude or offset;
 * the caller then has the object fill one block after another. The sweep and the impulses keep
 * their position from call to call, so one object has to serve an input from its first block to
 * its last. A new level needs an entry in the list and in both switches.
 */
#include "validate/InputLevels.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace qxhost::validate {

namespace {

// The size is spelled out: an entry too many does not compile, but one too few is filled up with
// the zero value, which is Noise again, so the number has to grow with the list.
constexpr std::array<InputLevel, 13> kLevels = {
    InputLevel::Noise,
    InputLevel::QuietNoise,
    InputLevel::FullScaleNoise,
    InputLevel::OverRangeNoise4,
    InputLevel::OverRangeNoise16,
    InputLevel::PositiveZero,
    InputLevel::NegativeZero,
    InputLevel::PositiveDc,
    InputLevel::NegativeDc,
    InputLevel::PositiveDcWithNoise,
    InputLevel::NegativeDcWithNoise,
    InputLevel::SineSweep,
    InputLevel::Impulses,
};

constexpr float kQuietAmplitude = 0.001F; // -60 dBFS
constexpr float kFullScale = 1.0F;
constexpr float kOverRange4 = 4.0F;
constexpr float kOverRange16 = 16.0F;
constexpr float kDcOffset = 0.5F;
// The sweep assumes the common rate: validate hands the plugin no other.
constexpr double kSweepRate = 48000.0;
constexpr double kSweepLowest = 20.0;
constexpr double kSweepHighest = 20000.0;
constexpr double kSweepSeconds = 1.0;
constexpr std::int64_t kImpulseSpacing = 1000;
constexpr float kImpulseHeight = 1.0F;

class ConstantSignal final : public Signal {
public:
    explicit ConstantSignal(float value) : value_(value) {}
    void generate(std::span<float> samples) override {
        // Copying keeps the sign of -0.0F, which a comparison with 0.0F would not tell apart.
        std::fill(samples.begin(), samples.end(), value_);
    }

private:
    float value_;
};

// A constant offset with quiet noise on it.
class OffsetNoise final : public Signal {
public:
    OffsetNoise(float offset, std::uint64_t seed)
        : offset_(offset), noise_(seed, kQuietAmplitude) {}
    void generate(std::span<float> samples) override {
        // The noise fills the block and the offset is then added in place: +0.5 with peaks of
        // 0.001 stays between 0.499 and 0.501.
        noise_.generate(samples);
        for (float& sample : samples) {
            sample += offset_;
        }
    }

private:
    float offset_;
    NoiseSignal noise_;
};

// An exponential sweep from 20 Hz to 20 kHz in a second, then again, at -6 dBFS.
class SweepSignal final : public Signal {
public:
    void generate(std::span<float> samples) override {
        const double period = kSweepSeconds * kSweepRate;
        const double growth = std::log(kSweepHighest / kSweepLowest);
        for (float& sample : samples) {
            // The position wraps after 48000 samples, so t runs from 0 to just under 1 and the
            // sweep starts again at phase zero. At t = 0.5 the frequency is 20 * sqrt(1000), about
            // 632 Hz, after some 88.7 cycles.
            const double t = std::fmod(static_cast<double>(position_++), period) / kSweepRate;
            // The phase of a sweep whose frequency grows as exp(growth * t / seconds).
            const double cycles = kSweepLowest * kSweepSeconds / growth *
                                  (std::exp(growth * t / kSweepSeconds) - 1.0);
            sample = kSignalAmplitude *
                     static_cast<float>(std::sin(2.0 * std::numbers::pi * std::fmod(cycles, 1.0)));
        }
    }

private:
    std::int64_t position_ = 0;
};

class ImpulseTrain final : public Signal {
public:
    void generate(std::span<float> samples) override {
        for (float& sample : samples) {
            // Counted over the whole stream, not per block: in blocks of 512 the impulses fall on
            // sample 0 of the first block, sample 488 of the second and, after a block without
            // one, sample 464 of the fourth.
            sample = position_++ % kImpulseSpacing == 0 ? kImpulseHeight : 0.0F;
        }
    }

private:
    std::int64_t position_ = 0;
};

} // namespace

std::span<const InputLevel> allInputLevels() {
    return kLevels;
}

std::string describeLevel(InputLevel level) {
    switch (level) {
    case InputLevel::Noise:
        return "seeded noise at -6 dBFS";
    case InputLevel::QuietNoise:
        return "quiet noise at -60 dBFS";
    case InputLevel::FullScaleNoise:
        return "full-scale noise, peaks of 1";
    case InputLevel::OverRangeNoise4:
        return "over-range noise, peaks of 4";
    case InputLevel::OverRangeNoise16:
        return "over-range noise, peaks of 16";
    case InputLevel::PositiveZero:
        return "exact +0";
    case InputLevel::NegativeZero:
        return "exact -0";
    case InputLevel::PositiveDc:
        return "DC +0.5";
    case InputLevel::NegativeDc:
        return "DC -0.5";
    case InputLevel::PositiveDcWithNoise:
        return "DC +0.5 with noise at -60 dBFS";
    case InputLevel::NegativeDcWithNoise:
        return "DC -0.5 with noise at -60 dBFS";
    case InputLevel::SineSweep:
        return "a sine sweep from 20 Hz to 20 kHz at -6 dBFS";
    case InputLevel::Impulses:
        return "impulses of 1 every 1000 samples";
    }
    return "an unknown input";
}

// Noise leaves the switch for the last line, where NoiseSignal's own default amplitude applies; a
// value outside the enum gets that stream too. The constants, the sweep and the impulses ignore
// the seed.
std::unique_ptr<Signal> levelSignal(InputLevel level, std::uint64_t seed) {
    switch (level) {
    case InputLevel::Noise:
        break;
    case InputLevel::QuietNoise:
        return std::make_unique<NoiseSignal>(seed, kQuietAmplitude);
    case InputLevel::FullScaleNoise:
        return std::make_unique<NoiseSignal>(seed, kFullScale);
    case InputLevel::OverRangeNoise4:
        return std::make_unique<NoiseSignal>(seed, kOverRange4);
    case InputLevel::OverRangeNoise16:
        return std::make_unique<NoiseSignal>(seed, kOverRange16);
    case InputLevel::PositiveZero:
        return std::make_unique<ConstantSignal>(0.0F);
    case InputLevel::NegativeZero:
        return std::make_unique<ConstantSignal>(-0.0F);
    case InputLevel::PositiveDc:
        return std::make_unique<ConstantSignal>(kDcOffset);
    case InputLevel::NegativeDc:
        return std::make_unique<ConstantSignal>(-kDcOffset);
    case InputLevel::PositiveDcWithNoise:
        return std::make_unique<OffsetNoise>(kDcOffset, seed);
    case InputLevel::NegativeDcWithNoise:
        return std::make_unique<OffsetNoise>(-kDcOffset, seed);
    case InputLevel::SineSweep:
        return std::make_unique<SweepSignal>();
    case InputLevel::Impulses:
        return std::make_unique<ImpulseTrain>();
    }
    return std::make_unique<NoiseSignal>(seed);
}

} // namespace qxhost::validate
