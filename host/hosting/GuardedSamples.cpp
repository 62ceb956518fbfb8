#include "hosting/GuardedSamples.h"

#include <algorithm>
#include <cstdint>

namespace qxhost {

namespace {

// Hosts hand out buffers aligned for vector stores; the end may then sit a few samples short
// of the no-access page.
constexpr std::size_t kAlignment = 32;

} // namespace

GuardedSamples::GuardedSamples(std::size_t capacity)
    : pages_(platform::allocateGuardedPages(std::max<std::size_t>(capacity, 1) * sizeof(float) +
                                            kAlignment)) {
    std::byte* start = pages_.usable + pages_.usableBytes - capacity * sizeof(float);
    start -= reinterpret_cast<std::uintptr_t>(start) % kAlignment;
    samples_ = {reinterpret_cast<float*>(start), capacity};
    std::fill(samples_.begin(), samples_.end(), 0.0F);
}

GuardedSamples::~GuardedSamples() {
    platform::freeGuardedPages(pages_);
}

} // namespace qxhost
