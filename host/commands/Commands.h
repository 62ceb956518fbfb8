#pragma once
// The subcommands. Each takes the arguments after its name and returns the exit status; a
// HostError thrown from one is reported by main.

#include "commands/CommandLine.h"

namespace qxhost {

int infoCommand(const Arguments& args);
int runCommand(const Arguments& args);
int renderCommand(const Arguments& args);
int validateCommand(const Arguments& args);
int challengeCommand(const Arguments& args);
int listChecksCommand(const Arguments& args);

} // namespace qxhost
