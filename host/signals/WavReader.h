#pragma once
// A WAV file read as 32-bit float samples, integer formats scaled to [-1, 1), float samples
// with their bits unchanged.

#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace qxhost {

class WavReader {
public:
    // Throws HostError when the file cannot be opened or is no WAV file the reader knows.
    explicit WavReader(const std::string& path);
    ~WavReader();
    WavReader(const WavReader&) = delete;
    WavReader& operator=(const WavReader&) = delete;
    WavReader(WavReader&&) = delete;
    WavReader& operator=(WavReader&&) = delete;

    std::int32_t sampleRate() const { return sampleRate_; }
    std::int32_t channels() const { return channels_; }

    // Reads whole frames of interleaved samples into the start of interleaved; returns how many
    // frames were read, fewer than fit only at the end of the file. Throws HostError when the
    // file cannot be read.
    std::int64_t read(std::span<float> interleaved);

private:
    struct File; // the platform's reader
    std::string path_;
    std::int32_t sampleRate_ = 0;
    std::int32_t channels_ = 0;
    std::unique_ptr<File> file_;
};

} // namespace qxhost
