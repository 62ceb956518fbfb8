// qxhost info: the description, read from the file without running the module, then the
// factory's build information, read in an isolated child process that loads the module, so
// that nothing the module does at load can reach the tool. With --no-load only what the file
// says is shown.

#include "HostError.h"
#include "Version.h"
#include "commands/Commands.h"
#include "description/Description.h"
#include "description/PinValue.h"
#include "description/Utf16.h"
#include "hosting/CaughtText.h"
#include "hosting/HostedPlugin.h"
#include "hosting/IsolationProblem.h"
#include "hosting/LoadedModule.h"
#include "output/PrintableText.h"
#include "platform/Platform.h"

#include <array>
#include <chrono>
#include <cstdio>

namespace qxhost {

namespace {

constexpr std::int32_t kBuildTextCapacity = 256;
constexpr std::int32_t kDefaultTimeoutSeconds = 10;
// The revision and the result are decimal numbers and cannot hold this character. The text could,
// so it goes last and is taken as everything after the second separator.
constexpr char kFieldSeparator = '\n';

struct InfoOptions {
    std::string modulePath;
    bool load = true;
    std::int32_t timeoutSeconds = kDefaultTimeoutSeconds;
};

InfoOptions parseOptions(const Arguments& args) {
    InfoOptions options;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--no-load") {
            options.load = false;
        } else if (arg == "--timeout") {
            options.timeoutSeconds = parseTimeoutSeconds(optionValue(args, i));
        } else if (!arg.starts_with("-") && options.modulePath.empty()) {
            options.modulePath = arg;
        } else {
            throw UsageError("info does not take \"" + arg + "\"");
        }
    }
    if (options.modulePath.empty()) {
        throw UsageError("info wants exactly one module");
    }
    return options;
}

// Prints one pin on one line, built up from pieces: the values, the default and the range are
// added only when the pin has them, and the newline comes last. Text from the description goes
// through printable, as everywhere in this command that shows the module's strings.
void printPin(const PinDescription& pin) {
    std::string kind = pin.isAudio() ? "audio" : pin.datatype;
    std::printf("        %d %-12s %-3s %s", pin.id, printable(pin.name).c_str(),
                directionName(pin.direction), printable(kind).c_str());
    if (pin.isEnum()) {
        std::printf(", values");
        for (std::size_t i = 0; i < pin.enumLabels.size(); ++i) {
            // A label's index is the value it stands for, so the labels Off and On come out as
            // "values Off=0, On=1". The comma goes before each label but the first.
            std::printf("%s %s=%zu", i == 0 ? "" : ",", printable(pin.enumLabels[i]).c_str(), i);
        }
    }
    if (pin.defaultValue) {
        std::printf(", default %s", printable(*pin.defaultValue).c_str());
    }
    // An empty rangeText means there is nothing to show. When there is text but neither a minimum
    // nor a maximum, it can only be about the unit, and the word before it changes to match.
    if (const std::string range = rangeText(pin); !range.empty()) {
        std::printf(", %s %s", pin.minimum || pin.maximum ? "range" : "unit",
                    printable(range).c_str());
    }
    std::printf("\n");
}

void printDescription(const std::string& path, const ModuleDescription& description) {
    std::printf("qxhost %s\n", kVersion);
    std::printf("module %s\n", printable(path).c_str());
    std::printf("description: %zu bytes from %s, read without loading the module\n",
                description.sizeInBytes, description.where.c_str());
    for (const PluginDescription& plugin : description.plugins) {
        std::printf("plugin \"%s\"\n", printable(plugin.id).c_str());
        std::printf("    name      %s\n", printable(plugin.name).c_str());
        std::printf("    category  %s\n", printable(plugin.category).c_str());
        std::printf("    help      %s\n", printable(plugin.helpUrl).c_str());
        std::printf("    pins      %zu\n", plugin.pins.size());
        for (const PinDescription& pin : plugin.pins) {
            printPin(pin);
        }
    }
}

// In the child: the factory's answer, its revision and its text, one field a line.
std::string readBuildInfo(const std::string& path) {
    LoadedModule module(path);
    QxFactory* factory = module.factory();
    std::int32_t revision = 0;
    // Value-initialised, so whatever the factory does not write reads as zero rather than as
    // leftover stack contents.
    std::array<char16_t, kBuildTextCapacity> text{};
    // The capacity goes along with the buffer because the factory writes into memory owned here
    // and has no other way to know its length.
    const QxResult result =
        factory->ops->reportBuildInfo(factory, &revision, kBuildTextCapacity, text.data());
    // The result is sent whatever it is. A refusal by the factory is judged in the parent, which
    // can then name the result in its error.
    return std::to_string(result) + kFieldSeparator + std::to_string(revision) + kFieldSeparator +
           fromUtf16(text.data(), text.size());
}

// Runs readBuildInfo in the child and takes its answer apart in the parent. Only a string comes
// back, so its first character says how to read the rest: '+' for the three fields, '-' for an
// error text.
void printBuildInfo(const InfoOptions& options) {
    const auto body = [&options]() {
        std::string answer;
        try {
            answer = readBuildInfo(options.modulePath);
            answer.insert(0, 1, '+');
        } catch (...) {
            answer = '-';
            answer += caughtText(std::current_exception());
        }
        return answer;
    };
    const auto outcome = platform::runIsolated(body, std::chrono::seconds(options.timeoutSeconds));
    // Looked at before the payload: a child that crashed or ran out of time has no answer worth
    // parsing.
    const std::string problem = isolationProblem(outcome);
    if (!problem.empty()) {
        throw HostError("the build information could not be read: the module's process " + problem);
    }
    const std::string& answer = outcome.payload;
    if (answer.empty() || answer[0] != '+') {
        // The empty case needs its own message, since substr(1) on an empty string would itself
        // throw.
        throw HostError(answer.empty() ? "the build information could not be read"
                                       : answer.substr(1));
    }
    // For "+0\n7\nabc" the separators are at 2 and 4: the result is the one character from 1, the
    // revision the one character from 3, and the text starts at 5. If the first is not found, the
    // second search is skipped and both are npos.
    const std::size_t first = answer.find(kFieldSeparator);
    const std::size_t second =
        first == std::string::npos ? first : answer.find(kFieldSeparator, first + 1);
    if (second == std::string::npos) {
        throw HostError("the build information could not be read");
    }
    const auto result = static_cast<QxResult>(std::stol(answer.substr(1, first - 1)));
    if (result != QX_RESULT_OK) {
        throw HostError(std::string("reportBuildInfo answered ") + resultName(result));
    }
    std::printf("build: revision %s, \"%s\"\n",
                answer.substr(first + 1, second - first - 1).c_str(),
                printable(answer.substr(second + 1)).c_str());
}

} // namespace

int infoCommand(const Arguments& args) {
    const InfoOptions options = parseOptions(args);
    std::string error;
    const auto description = readModuleDescription(options.modulePath, error);
    if (!description) {
        throw HostError(error);
    }
    printDescription(options.modulePath, *description);
    // Pushes the description out before the child is started, so that no buffered text is pending
    // at that point and the description stands ahead of any error the build information ends in.
    std::fflush(stdout);
    if (options.load) {
        printBuildInfo(options);
    }
    return kExitOk;
}

} // namespace qxhost
