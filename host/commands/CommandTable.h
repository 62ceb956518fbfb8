#pragma once
// The one table of the tool's commands and of every option each of them takes. The usage texts
// are written from it, and the command line is held against it before a command sees it: an
// option that is not in a command's row is refused, so a new option is added here first, then
// handled in the command's own parser (the usage test runs every option listed here).

#include "commands/CommandLine.h"

#include <string>
#include <string_view>
#include <vector>

namespace qxhost {

struct OptionUsage {
    const char* name = nullptr;  // "--plugin"
    const char* alias = nullptr; // another name for it ("--output" for "-o"), or nullptr
    const char* value = nullptr; // what follows it ("ID"), or nullptr for a switch
    const char* help = nullptr;  // what it does, in a few words
    bool repeatable = false;     // may be given more than once
    bool required = false;       // the command cannot run without it
};

struct CommandUsage {
    const char* name = nullptr;
    const char* operands = nullptr; // what the command takes besides options ("MODULE"), or ""
    const char* summary = nullptr;
    std::vector<OptionUsage> options;
    int (*run)(const Arguments& args) = nullptr;
};

const std::vector<CommandUsage>& commandTable();
const CommandUsage* findCommand(std::string_view name);

// qxhost --help: every command with every option it takes.
std::string toolUsage();
// qxhost COMMAND --help: the command, then each option with what it does.
std::string commandUsage(const CommandUsage& command);

// True when args asks for the command's usage (--help or -h in an option's place) rather than
// for a run.
bool asksForHelp(const CommandUsage& command, const Arguments& args);
// Throws UsageError for the first argument that looks like an option and is not one of the
// command's. The values of the command's own options are passed over, whatever they hold.
void refuseUnknownOptions(const CommandUsage& command, const Arguments& args);

} // namespace qxhost
