#pragma once
// Why libsndfile refused a file, in the tool's words: its own texts ("Format not recognised.",
// "Internal error : SF_INFO struct incomplete.") say little to someone who asked for a WAV file.

#include <string>

namespace qxhost {

// For the error code sf_error reported after opening or reading path failed; writing says
// whether the file was being written.
std::string soundFileReason(int code, bool writing);

} // namespace qxhost
