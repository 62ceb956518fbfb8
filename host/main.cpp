// qxhost: describes, runs, renders, validates and challenges plugin modules.

#include "BuildId.h"
#include "Version.h"
#include "commands/CommandTable.h"
#include "hosting/HostError.h"
#include "output/PrintableText.h"
#include "platform/Interrupts.h"

#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

namespace {

int runCommand(const qxhost::CommandUsage& command, const qxhost::Arguments& args) {
    try {
        if (qxhost::asksForHelp(command, args)) {
            std::fputs(qxhost::commandUsage(command).c_str(), stdout);
            return qxhost::kExitOk;
        }
        qxhost::refuseUnknownOptions(command, args);
        return command.run(args);
    } catch (const qxhost::UsageError& error) {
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
    qxhost::platform::watchInterrupts();
    if (argc < 2 || std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0) {
        std::fputs(qxhost::toolUsage().c_str(), argc < 2 ? stderr : stdout);
        return argc < 2 ? qxhost::kExitUsage : qxhost::kExitOk;
    }
    if (std::strcmp(argv[1], "--version") == 0) {
        std::printf("qxhost %s\n%s\n", qxhost::kVersion, qxhost::kBuildId);
        return qxhost::kExitOk;
    }
    const qxhost::CommandUsage* command = qxhost::findCommand(argv[1]);
    if (command == nullptr) {
        std::fprintf(stderr, "qxhost: unknown command \"%s\"\n%s",
                     qxhost::printable(argv[1]).c_str(), qxhost::toolUsage().c_str());
        return qxhost::kExitUsage;
    }
    return runCommand(*command, qxhost::Arguments(argv + 2, argv + argc));
}
