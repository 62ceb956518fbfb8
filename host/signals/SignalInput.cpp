/*
 * Generates the block once, into the first input, and copies it to the others, so the signal moves
 * on by frames samples however many inputs follow.
 */
#include "signals/SignalInput.h"

#include <algorithm>

namespace qxhost {

void SignalInput::next(std::span<const std::span<float>> inputs, std::int32_t frames) {
    if (inputs.empty()) {
        return;
    }
    const auto count = static_cast<std::size_t>(std::max(frames, 0));
    // The signal writes as many samples as its span holds, so the input is cut to the block; a
    // negative frames gives none.
    const std::span<float> first = inputs.front().first(count);
    signal_->generate(first);
    for (const std::span<float> input : inputs.subspan(1)) {
        std::copy(first.begin(), first.end(), input.begin());
    }
}

} // namespace qxhost
