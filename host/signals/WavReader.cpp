/*
 * Reads sound files through libsndfile, whose handle stays hidden in File so that the header needs
 * no library include. The constructor opens the file and takes its rate and channel count, read
 * then goes on from where the last call stopped, and the destructor closes the handle.
 */
#include "signals/WavReader.h"

#include "HostError.h"
#include "output/SoundFileReason.h"

#include <sndfile.h>

namespace qxhost {

struct WavReader::File {
    SNDFILE* handle = nullptr;
};

WavReader::WavReader(const std::string& path) : path_(path), file_(std::make_unique<File>()) {
    // Zeroed because libsndfile wants the format field at 0 when it opens a file for reading.
    SF_INFO info{};
    file_->handle = sf_open(path.c_str(), SFM_READ, &info);
    if (file_->handle == nullptr) {
        // There is no handle to ask after a failed open, so the library's own last error is taken.
        throw HostError("cannot read " + path + ": " + soundFileReason(sf_error(nullptr), false));
    }
    sampleRate_ = info.samplerate;
    channels_ = info.channels;
    if (sampleRate_ <= 0 || channels_ <= 0) {
        // The destructor does not run when the constructor throws, so the handle is closed here.
        sf_close(file_->handle);
        throw HostError("cannot read " + path + ": no sample rate or no channels");
    }
}

WavReader::~WavReader() {
    sf_close(file_->handle);
}

std::int64_t WavReader::read(std::span<float> interleaved) {
    // Rounds down to whole frames: room for 7 stereo samples reads 3 frames.
    const auto frames =
        static_cast<sf_count_t>(interleaved.size() / static_cast<std::size_t>(channels_));
    const sf_count_t got = sf_readf_float(file_->handle, interleaved.data(), frames);
    // A short count alone is just the end of the file; only an error set on the handle makes it a
    // failure.
    if (got < frames && sf_error(file_->handle) != SF_ERR_NO_ERROR) {
        throw HostError("cannot read " + path_ + ": " +
                        soundFileReason(sf_error(file_->handle), false));
    }
    return got;
}

} // namespace qxhost
