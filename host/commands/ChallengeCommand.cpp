// qxhost challenge: every plugin of a module that has an audio input, fed each special value
// in a child process of its own, beside a twin that hears only the clean signal; a table, and
// on request a JSON document and an SVG plot.

#include "challenge/ChallengeReport.h"
#include "challenge/ChallengeRun.h"
#include "challenge/SourceStimulus.h"
#include "commands/Commands.h"
#include "hosting/HostError.h"
#include "hosting/PluginSession.h"
#include "output/OutputFile.h"
#include "platform/Platform.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>
#include <utility>

namespace qxhost {

namespace {

using challenge::ChallengeReport;
using challenge::ChallengeSettings;
using challenge::PluginResults;
using challenge::Stimulus;
using challenge::StimulusResult;

constexpr std::int32_t kDefaultRate = 48000;
constexpr std::int32_t kDefaultBlock = 512;
constexpr std::uint64_t kDefaultSeed = 1;
constexpr std::int32_t kDefaultTimeoutSeconds = 10;
// Rates and blocks the run's buffers and plot are made for.
constexpr std::int32_t kLowestRate = 8000;
constexpr std::int32_t kHighestRate = 384000;
constexpr std::int32_t kLongestBlock = 65536;
constexpr const char* kDefaultSourceName = "Diagnostic.qxd";
// Where the source module lies relative to the tool's own directory: beside it in an installed
// or unpacked layout, and in the build tree in the module's directory beside the tool's, under
// the tool's parent.
constexpr const char* kBuildTreeSourceDirectory = "modules/nanfall/";

struct ChallengeOptions {
    ChallengeSettings settings;
    std::string pluginId;
    std::vector<const Stimulus*> stimuli;
    std::int32_t timeoutSeconds = kDefaultTimeoutSeconds;
    std::string jsonPath;
    std::string plotPath;
    bool strict = false;
};

// The directory that holds path, with its separator at the end.
std::string directoryOf(const std::string& path) {
    const std::size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? std::string("./") : path.substr(0, slash + 1);
}

std::string defaultSource() {
    const std::string tool = platform::executablePath();
    if (tool.empty()) {
        throw HostError("cannot find the tool's own directory; name the source with --source");
    }
    const std::string toolDirectory = directoryOf(tool);
    const std::string parent = directoryOf(toolDirectory.substr(0, toolDirectory.size() - 1));
    std::string buildTreeDirectory = kBuildTreeSourceDirectory;
    // In the separator that the tool's own path uses.
    std::replace(buildTreeDirectory.begin(), buildTreeDirectory.end(), '/', toolDirectory.back());
    std::string tried;
    for (const std::string& place : {toolDirectory, parent + buildTreeDirectory}) {
        std::string candidate = place + kDefaultSourceName;
        std::string error;
        if (readModuleDescription(candidate, error)) {
            return candidate;
        }
        tried += (tried.empty() ? "" : ", ") + candidate;
    }
    throw HostError(std::string("no ") + kDefaultSourceName + " beside the tool (looked for " +
                    tried + "); name the source with --source");
}

ChallengeOptions parseOptions(const Arguments& args) {
    ChallengeOptions options;
    options.settings.rate = kDefaultRate;
    options.settings.block = kDefaultBlock;
    options.settings.seed = kDefaultSeed;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--plugin") {
            options.pluginId = optionValue(args, i);
        } else if (arg == "--source") {
            options.settings.sourcePath = optionValue(args, i);
        } else if (arg == "--stimulus") {
            const std::string name = optionValue(args, i);
            const Stimulus* stimulus = challenge::findStimulus(name);
            if (stimulus == nullptr) {
                std::string message = "no stimulus \"" + name + "\" (there are ";
                for (const Stimulus& each : challenge::allStimuli()) {
                    message += each.name;
                    message += &each == &challenge::allStimuli().back() ? ")" : ", ";
                }
                throw UsageError(message);
            }
            options.stimuli.push_back(stimulus);
        } else if (arg == "--rate") {
            options.settings.rate =
                parseCount(optionValue(args, i), "--rate", kLowestRate, kHighestRate);
        } else if (arg == "--block") {
            options.settings.block = parseCount(optionValue(args, i), "--block", 1, kLongestBlock);
        } else if (arg == "--seed") {
            options.settings.seed = parseSeed(optionValue(args, i));
        } else if (arg == "--timeout") {
            options.timeoutSeconds = parseTimeoutSeconds(optionValue(args, i));
        } else if (arg == "--json") {
            options.jsonPath = optionValue(args, i);
        } else if (arg == "--plot") {
            options.plotPath = optionValue(args, i);
        } else if (arg == "--strict") {
            options.strict = true;
        } else if (!arg.starts_with("-") && options.settings.targetPath.empty()) {
            options.settings.targetPath = arg;
        } else {
            throw UsageError("challenge does not take \"" + arg + "\"");
        }
    }
    if (options.settings.targetPath.empty()) {
        throw UsageError("challenge wants a module");
    }
    if (options.stimuli.empty()) {
        for (const Stimulus& stimulus : challenge::allStimuli()) {
            options.stimuli.push_back(&stimulus);
        }
    }
    return options;
}

bool needsSource(const ChallengeOptions& options) {
    for (const Stimulus* stimulus : options.stimuli) {
        if (stimulus->kind == challenge::StimulusKind::FromSource) {
            return true;
        }
    }
    return false;
}

bool hasAudioInput(const PluginDescription& plugin) {
    for (const PinDescription& pin : plugin.pins) {
        if (pin.isAudio() && pin.direction == PinDirection::In) {
            return true;
        }
    }
    return false;
}

StimulusResult challengeOne(const ChallengeOptions& options, const PluginDescription& plugin,
                            const Stimulus& stimulus) {
    const auto body = [&options, &plugin, &stimulus]() {
        try {
            return challenge::encodeMeasures(
                challenge::runChallenge(options.settings, plugin, stimulus));
        } catch (const std::exception& error) {
            return challenge::encodeError(error.what());
        }
    };
    const auto outcome = platform::runIsolated(body, std::chrono::seconds(options.timeoutSeconds));
    return challenge::judge(stimulus, outcome);
}

} // namespace

int challengeCommand(const Arguments& args) {
    ChallengeOptions options = parseOptions(args);
    const ModuleDescription target = describeModule(options.settings.targetPath);
    if (!options.pluginId.empty() && target.findPlugin(options.pluginId) == nullptr) {
        throw UsageError("the module describes no plugin \"" + options.pluginId + "\"");
    }
    if (needsSource(options)) {
        if (options.settings.sourcePath.empty()) {
            options.settings.sourcePath = defaultSource();
        }
        challenge::sourcePlugin(describeModule(options.settings.sourcePath));
    }
    if (!options.jsonPath.empty() && options.jsonPath == options.plotPath) {
        throw UsageError("--json and --plot name the same file, " + options.jsonPath);
    }
    std::optional<OutputFile> json;
    std::optional<OutputFile> plot;
    for (auto [path, file] : {std::pair{&options.jsonPath, &json}, {&options.plotPath, &plot}}) {
        if (!path->empty()) {
            file->emplace(*path);
            (*file)->refuseSameFile(options.settings.targetPath, "the module itself");
            if (!options.settings.sourcePath.empty()) {
                (*file)->refuseSameFile(options.settings.sourcePath, "the --source module");
            }
        }
    }

    ChallengeReport report;
    report.target = options.settings.targetPath;
    report.source = options.settings.sourcePath;
    report.rate = options.settings.rate;
    report.block = options.settings.block;
    report.phases = challenge::phaseLengths(options.settings.rate);
    std::printf("challenge %s, source %s, rate %d, block %d, seed %llu\n", report.target.c_str(),
                report.source.empty() ? "(none needed)" : report.source.c_str(), report.rate,
                report.block, static_cast<unsigned long long>(options.settings.seed));
    bool failed = false;
    for (const PluginDescription& plugin : target.plugins) {
        if (!options.pluginId.empty() && plugin.id != options.pluginId) {
            continue;
        }
        PluginResults results;
        results.id = plugin.id;
        if (!hasAudioInput(plugin)) {
            results.skipped = true;
            std::printf("plugin \"%s\": skipped, no audio input\n", plugin.id.c_str());
            report.plugins.push_back(std::move(results));
            continue;
        }
        std::printf("plugin \"%s\"\n%s\n", plugin.id.c_str(), challenge::tableHeading().c_str());
        std::fflush(stdout);
        for (const Stimulus* stimulus : options.stimuli) {
            results.results.push_back(challengeOne(options, plugin, *stimulus));
            const StimulusResult& result = results.results.back();
            failed = failed || challenge::failsRun(result, options.strict);
            std::printf("%s\n", challenge::tableRow(result).c_str());
            std::fflush(stdout);
        }
        report.plugins.push_back(std::move(results));
    }
    if (json) {
        json->write(challenge::reportJson(report));
    }
    if (plot) {
        plot->write(challenge::reportSvg(report));
    }
    std::printf("%s\n", failed ? "challenge failed" : "challenge passed");
    return failed ? kExitFailed : kExitOk;
}

} // namespace qxhost
