#pragma once
// A WAV file as the audio inputs' source: channel k feeds audio input k, a mono file feeds
// every input, and silence follows the end of the file.

#include "hosting/InputSource.h"
#include "signals/WavReader.h"

#include <cstddef>
#include <string>
#include <vector>

namespace qxhost {

class WavInput final : public InputSource {
public:
    // Throws HostError when the file cannot be read, its rate is not sampleRate, or its channels
    // are neither one nor one for each of inputCount inputs.
    WavInput(const std::string& path, std::int32_t sampleRate, std::size_t inputCount);
    void next(std::span<const std::span<float>> inputs, std::int32_t frames) override;

private:
    WavReader reader_;
    std::vector<float> interleaved_;
};

} // namespace qxhost
