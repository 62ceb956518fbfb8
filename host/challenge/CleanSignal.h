#pragma once
// The clean signal of a challenge: seeded white noise at -6 dBFS peak, the same for the
// plugin and its twin and for every audio input.

#include <cstdint>
#include <vector>

namespace qxhost::challenge {

std::vector<float> cleanSignal(std::uint64_t seed, std::int64_t length);

} // namespace qxhost::challenge
