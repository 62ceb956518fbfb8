// qxhost: describes, runs, renders, validates and challenges plugin modules.

#include "Version.h"
#include "commands/Commands.h"
#include "hosting/HostError.h"
#include "output/PrintableText.h"
#include "platform/Interrupts.h"

#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

namespace {

constexpr const char* kUsage =
    "usage: qxhost COMMAND ...\n"
    "  --version                         the tool's version\n"
    "  info MODULE [--no-load] [--timeout SECONDS]\n"
    "                                    the module's description and build information\n"
    "  run MODULE [--plugin ID] [--set PIN=VALUE]... [--start|--no-start]\n"
    "             [--block N] [--blocks B] [--countdown K]\n"
    "                                    drive the plugin block by block and show each call\n"
    "  render MODULE [--plugin ID] [--set PIN=VALUE]... --seconds S [--rate R]\n"
    "             [--block N] [--countdown K] -o FILE.wav\n"
    "                                    write the plugin's output as a 32-bit float WAV\n"
    "  validate MODULE [--seed S] [--only-failed] [--filter NAME] [--trace]\n"
    "             [--strict-finite] [--timeout SECONDS]\n"
    "                                    check that the module keeps the binary contract\n"
    "  list-checks                       the checks that validate runs\n"
    "  challenge MODULE [--plugin ID] [--source MODULE] [--stimulus NAME]... [--rate R]\n"
    "             [--block N] [--seed S] [--timeout SECONDS] [--json FILE] [--plot FILE.svg]\n"
    "             [--strict]\n"
    "                                    feed each audio input NaN, infinities, subnormals and\n"
    "                                    other special values and see how the plugin copes\n";

struct Command {
    const char* name;
    int (*run)(const qxhost::Arguments&);
};

constexpr Command kCommands[] = {
    {"info", qxhost::infoCommand},
    {"run", qxhost::runCommand},
    {"render", qxhost::renderCommand},
    {"validate", qxhost::validateCommand},
    {"list-checks", qxhost::listChecksCommand},
    {"challenge", qxhost::challengeCommand},
};

} // namespace

int main(int argc, char** argv) {
    qxhost::platform::watchInterrupts();
    if (argc < 2 || std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0) {
        std::fputs(kUsage, argc < 2 ? stderr : stdout);
        return argc < 2 ? qxhost::kExitUsage : qxhost::kExitOk;
    }
    if (std::strcmp(argv[1], "--version") == 0) {
        std::printf("qxhost %s\n", qxhost::kVersion);
        return qxhost::kExitOk;
    }
    const qxhost::Arguments args(argv + 2, argv + argc);
    for (const Command& command : kCommands) {
        if (std::strcmp(argv[1], command.name) != 0) {
            continue;
        }
        try {
            return command.run(args);
        } catch (const qxhost::UsageError& error) {
            std::fprintf(stderr, "qxhost %s: %s\n", command.name,
                         qxhost::printable(error.what()).c_str());
            return qxhost::kExitUsage;
        } catch (const std::exception& error) {
            std::fprintf(stderr, "qxhost %s: %s\n", command.name,
                         qxhost::printable(error.what()).c_str());
            return qxhost::kExitFailed;
        }
    }
    std::fprintf(stderr, "qxhost: unknown command \"%s\"\n%s", qxhost::printable(argv[1]).c_str(),
                 kUsage);
    return qxhost::kExitUsage;
}
