#pragma once
// The options run and render share, read from the command line into the session's options.

#include "commands/CommandLine.h"
#include "hosting/PluginSession.h"

namespace qxhost {

// Takes args[i] (and its value) when it is one of the shared options; false otherwise.
bool takeSessionOption(SessionOptions& options, const Arguments& args, std::size_t& i);

} // namespace qxhost
