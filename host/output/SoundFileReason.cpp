/*
 * Maps a libsndfile error code to a phrase that callers append to their own message, with wording
 * that depends on whether the file was being written or read.
 */
#include "output/SoundFileReason.h"

#include <cerrno>
#include <cstring>

#include <sndfile.h>

namespace qxhost {

std::string soundFileReason(int code, bool writing) {
    switch (code) {
    case SF_ERR_SYSTEM:
        // errno is read only now, so a call made since the failure may have changed it.
        return errno != 0 ? std::strerror(errno) : "the system refused it";
    case SF_ERR_UNRECOGNISED_FORMAT:
        return writing ? "a WAV file of that rate and channel count cannot be made"
                       : "it is no WAV file (nor any sound file the reader knows)";
    case SF_ERR_MALFORMED_FILE:
        return "its header is malformed";
    case SF_ERR_UNSUPPORTED_ENCODING:
        return "its samples are in an encoding the reader does not take";
    default:
        return writing ? "a WAV file of that rate and channel count cannot be made"
                       : "it cannot be read as a WAV file";
    }
}

} // namespace qxhost
