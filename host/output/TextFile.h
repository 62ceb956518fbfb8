#pragma once
// A whole text file written at once, bytes as given.

#include <string>

namespace qxhost {

// Writes text into a file beside path and renames it to path, so that path never holds half a
// document. Throws HostError when that fails.
void writeTextFile(const std::string& path, const std::string& text);

} // namespace qxhost
