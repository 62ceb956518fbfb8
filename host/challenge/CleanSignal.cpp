#include "challenge/CleanSignal.h"

#include <random>

namespace qxhost::challenge {

namespace {

constexpr float kPeak = 0.5F; // -6 dBFS
// The top 24 bits of each random word, as a fraction of 1 that a float holds exactly.
constexpr int kFractionBits = 24;
constexpr int kWordBits = 64;
constexpr float kScale = 2.0F * kPeak / static_cast<float>(1U << kFractionBits);

} // namespace

std::vector<float> cleanSignal(std::uint64_t seed, std::int64_t length) {
    std::mt19937_64 random(seed);
    std::vector<float> samples(static_cast<std::size_t>(length));
    for (float& sample : samples) {
        sample = static_cast<float>(random() >> (kWordBits - kFractionBits)) * kScale - kPeak;
    }
    return samples;
}

} // namespace qxhost::challenge
