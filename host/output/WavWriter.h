#pragma once
// A 32-bit float WAV file, written through libsndfile with every sample's bits unchanged.

#include <cstdint>
#include <span>
#include <string>

namespace qxhost {

// The most channels one file takes: the most the WAV writer on Linux accepts, and well within
// what the format's header can say.
inline constexpr std::int64_t kMostWavChannels = 1024;

class WavWriter {
public:
    // Writes the file at path, named shownAs in messages (the document it becomes). Throws
    // HostError when the file cannot be created.
    WavWriter(const std::string& path, const std::string& shownAs, std::int32_t sampleRate,
              std::int32_t channels);
    ~WavWriter();
    WavWriter(const WavWriter&) = delete;
    WavWriter& operator=(const WavWriter&) = delete;
    WavWriter(WavWriter&&) = delete;
    WavWriter& operator=(WavWriter&&) = delete;

    // Appends frames of interleaved samples; throws HostError when they cannot be written.
    void write(std::span<const float> interleaved);
    // Finishes the file; throws HostError when it cannot be completed.
    void close();

private:
    std::string path_; // as messages name it
    std::int32_t channels_;
    void* file_; // SNDFILE*, kept out of this header
};

} // namespace qxhost
