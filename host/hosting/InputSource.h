#pragma once
// What a plugin's audio inputs receive, block by block: a signal of the tool's own, a file, or
// another plugin's output. BlockHost asks its source for every block, also while the plugin
// sleeps, so that the input keeps time with the run.

#include <cstdint>
#include <span>

namespace qxhost {

class InputSource {
public:
    InputSource() = default;
    virtual ~InputSource() = default;
    InputSource(const InputSource&) = delete;
    InputSource& operator=(const InputSource&) = delete;
    InputSource(InputSource&&) = delete;
    InputSource& operator=(InputSource&&) = delete;

    // Writes the next frames samples of every audio input, inputs[k] for the plugin's audio
    // input k in pin order (each holding at least frames samples), and moves on by frames.
    virtual void next(std::span<const std::span<float>> inputs, std::int32_t frames) = 0;
};

} // namespace qxhost
