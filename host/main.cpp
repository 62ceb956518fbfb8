// qxhost: describes, runs, renders, validates and challenges plugin modules.

#include "BuildId.h"
#include "HostError.h"
#include "Version.h"
#include "commands/CommandTable.h"
#include "output/PrintableText.h"
#include "platform/Interrupts.h"
#include "platform/Platform.h"

#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

namespace {

int runCommand(const qxhost::CommandUsage& command, const qxhost::Arguments& args) {
    try {
        // Help is answered before the options are checked, so an unknown option beside it does not
        // get in the way.
        if (qxhost::asksForHelp(command, args)) {
            std::fputs(qxhost::commandUsage(command).c_str(), stdout);
            return qxhost::kExitOk;
        }
        qxhost::refuseUnknownOptions(command, args);
        return command.run(args);
    } catch (const qxhost::UsageError& error) {
        // Wrong usage gets a pointer to the help and its own exit code; other exceptions only
        // report their reason. The message can quote words from the command line, hence printable.
        std::fprintf(stderr, "qxhost %s: %s\n(qxhost %s --help shows what it takes)\n",
                     command.name, qxhost::printable(error.what()).c_str(), command.name);
        return qxhost::kExitUsage;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "qxhost %s: %s\n", command.name,
                     qxhost::printable(error.what()).c_str());
        return qxhost::kExitFailed;
    }
}

} // namespace

int main(int argc, char** argv) {
    // Comes first, so that it is in place before a command registers work files for removal on
    // interrupt.
    qxhost::platform::watchInterrupts();
    // As the user typed them, in UTF-8 (on Windows from the wide command line, not the code
    // page's narrow one).
    const std::vector<std::string> words = qxhost::platform::commandLineWords(argc, argv);
    // Usage that was asked for goes to the standard output and counts as success; a call without
    // arguments gets the same text on the standard error and fails.
    if (words.size() < 2 || words[1] == "--help" || words[1] == "-h") {
        std::fputs(qxhost::toolUsage().c_str(), words.size() < 2 ? stderr : stdout);
        return words.size() < 2 ? qxhost::kExitUsage : qxhost::kExitOk;
    }
    if (words[1] == "--version") {
        std::printf("qxhost %s\n%s\n", qxhost::kVersion, qxhost::kBuildId);
        return qxhost::kExitOk;
    }
    const qxhost::CommandUsage* command = qxhost::findCommand(words[1].c_str());
    if (command == nullptr) {
        std::fprintf(stderr, "qxhost: unknown command \"%s\"\n%s",
                     qxhost::printable(words[1]).c_str(), qxhost::toolUsage().c_str());
        return qxhost::kExitUsage;
    }
    // Drops the program's name and the command's: "qxhost render a b" passes on "a" and "b".
    return runCommand(*command, qxhost::Arguments(words.begin() + 2, words.end()));
}
