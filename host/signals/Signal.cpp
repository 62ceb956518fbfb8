#include "signals/Signal.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace qxhost {

namespace {

// splitmix64: small, fast, and the same on every platform, unlike the standard distributions.
constexpr std::uint64_t kGoldenGamma = 0x9E3779B97F4A7C15ULL;
constexpr std::uint64_t kMixA = 0xBF58476D1CE4E5B9ULL;
constexpr std::uint64_t kMixB = 0x94D049BB133111EBULL;
constexpr int kMantissaBits = 24;
constexpr double kUnit = 1.0 / static_cast<double>(1U << kMantissaBits);

std::uint64_t nextRandom(std::uint64_t& state) {
    std::uint64_t z = (state += kGoldenGamma);
    z = (z ^ (z >> 30U)) * kMixA;
    z = (z ^ (z >> 27U)) * kMixB;
    return z ^ (z >> 31U);
}

} // namespace

SineSignal::SineSignal(double frequency, double sampleRate, float amplitude)
    : cyclesPerSample_(frequency / sampleRate), amplitude_(amplitude) {}

void SineSignal::generate(std::span<float> samples) {
    for (float& sample : samples) {
        // The phase from the sample's own position, so that no error piles up over a long run.
        const double cycles = std::fmod(cyclesPerSample_ * static_cast<double>(position_++), 1.0);
        sample = amplitude_ * static_cast<float>(std::sin(2.0 * std::numbers::pi * cycles));
    }
}

NoiseSignal::NoiseSignal(std::uint64_t seed, float amplitude)
    : state_(seed), amplitude_(amplitude) {}

void NoiseSignal::generate(std::span<float> samples) {
    for (float& sample : samples) {
        const double unit =
            static_cast<double>(nextRandom(state_) >> (64U - kMantissaBits)) * kUnit;
        sample = amplitude_ * static_cast<float>(2.0 * unit - 1.0);
    }
}

void ImpulseSignal::generate(std::span<float> samples) {
    std::fill(samples.begin(), samples.end(), 0.0F);
    if (!given_ && !samples.empty()) {
        samples.front() = height_;
        given_ = true;
    }
}

} // namespace qxhost
