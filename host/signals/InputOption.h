#pragma once
// The audio inputs' source as the command line names it: "sine:FREQ", "noise", "impulse", or
// the path of a WAV file.

#include "hosting/InputSource.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace qxhost {

// The file the option names, or nothing when it names a signal of the tool's own.
std::optional<std::string> inputFilePath(const std::string& option);

// Throws UsageError on a signal it cannot make, HostError on a file it cannot use.
std::unique_ptr<InputSource> openInputSource(const std::string& option, std::int32_t sampleRate,
                                             std::uint64_t seed, std::size_t inputCount);

} // namespace qxhost
