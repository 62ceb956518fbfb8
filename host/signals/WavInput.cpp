/*
 * Feeds the plugin's inputs from a file by reading a block of interleaved frames and dealing the
 * samples out by channel. The constructor refuses a file that does not fit the run, and next
 * relies on that when it picks a channel for each input. The interleaved buffer is kept between
 * blocks so that its memory is used again.
 */
#include "signals/WavInput.h"

#include "HostError.h"

#include <algorithm>

namespace qxhost {

WavInput::WavInput(const std::string& path, std::int32_t sampleRate, std::size_t inputCount)
    : reader_(path) {
    // Nothing here resamples, so a file at another rate would play at the wrong pitch and speed.
    if (reader_.sampleRate() != sampleRate) {
        throw HostError(path + " is at " + std::to_string(reader_.sampleRate()) +
                        " Hz, the run at " + std::to_string(sampleRate) +
                        " Hz: resample the file or give --rate " +
                        std::to_string(reader_.sampleRate()));
    }
    const auto channels = static_cast<std::size_t>(reader_.channels());
    if (channels != 1 && channels != inputCount) {
        throw HostError(path + " has " + std::to_string(channels) + " channels, the plugin " +
                        std::to_string(inputCount) +
                        " audio input(s): give a mono file or one channel for each input");
    }
}

void WavInput::next(std::span<const std::span<float>> inputs, std::int32_t frames) {
    const auto count = static_cast<std::size_t>(std::max(frames, 0));
    const auto channels = static_cast<std::size_t>(reader_.channels());
    interleaved_.resize(count * channels);
    const auto got = static_cast<std::size_t>(reader_.read(interleaved_));
    // Clears what the last block left behind: with 64 stereo frames asked for and 10 read, samples
    // 20 to 127 become silence.
    std::fill(interleaved_.begin() + static_cast<std::ptrdiff_t>(got * channels),
              interleaved_.end(), 0.0F);
    for (std::size_t k = 0; k < inputs.size(); ++k) {
        // With more than one channel, k stays below channels only while inputs has no more entries
        // than the inputCount the constructor saw.
        const std::size_t channel = channels == 1 ? 0 : k;
        for (std::size_t i = 0; i < count; ++i) {
            inputs[k][i] = interleaved_[i * channels + channel];
        }
    }
}

} // namespace qxhost
