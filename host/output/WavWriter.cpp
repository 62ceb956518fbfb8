/*
 * Wraps one libsndfile handle from creation to close. The constructor opens the file and sets its
 * options before any samples go in, write() appends whole frames, and close() reports whether the
 * file could be completed. The destructor closes a handle that is still open, but drops the
 * result, so a caller that needs to know must call close().
 */
#include "output/WavWriter.h"

#include "HostError.h"
#include "output/SoundFileReason.h"

#include <sndfile.h>

namespace qxhost {

WavWriter::WavWriter(const std::string& path, const std::string& shownAs, std::int32_t sampleRate,
                     std::int32_t channels)
    : path_(shownAs), channels_(channels) {
    SF_INFO info{};
    info.samplerate = sampleRate;
    info.channels = channels;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (file == nullptr) {
        // No handle exists after a failed open, so the error is asked for with a null one.
        throw HostError("cannot write " + shownAs + ": " +
                        soundFileReason(sf_error(nullptr), true) + " (" + std::to_string(channels) +
                        " channels at " + std::to_string(sampleRate) + " Hz)");
    }
    // Special values must reach the file as they are.
    sf_command(file, SFC_SET_CLIPPING, nullptr, SF_FALSE);
    // A peak of NaN or infinity tells a reader nothing; the samples speak for themselves.
    sf_command(file, SFC_SET_ADD_PEAK_CHUNK, nullptr, SF_FALSE);
    file_ = file;
}

WavWriter::~WavWriter() {
    if (file_ != nullptr) {
        sf_close(static_cast<SNDFILE*>(file_));
    }
}

void WavWriter::write(std::span<const float> interleaved) {
    auto* file = static_cast<SNDFILE*>(file_);
    // libsndfile counts frames here, not samples: 512 values in 2 channels are 256 frames.
    const auto frames =
        static_cast<sf_count_t>(interleaved.size() / static_cast<std::size_t>(channels_));
    if (sf_writef_float(file, interleaved.data(), frames) != frames) {
        throw HostError("cannot write " + path_ + ": " + soundFileReason(sf_error(file), true));
    }
}

void WavWriter::close() {
    auto* file = static_cast<SNDFILE*>(file_);
    // Cleared before closing, so that the destructor does not close the handle again, even when
    // this throws. Nothing may be written afterwards.
    file_ = nullptr;
    if (sf_close(file) != 0) {
        throw HostError("cannot complete " + path_);
    }
}

} // namespace qxhost
