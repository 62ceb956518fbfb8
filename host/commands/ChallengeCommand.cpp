// qxhost challenge: every plugin of a module that has an audio input, fed each special value
// in a child process apart from the tool, beside a reference twin that hears only the clean
// signal; a table, and on request a JSON document and an SVG plot. A plugin's stimuli share
// one child as long as it behaves: after a crash or a hang each gets a child of its own, and
// one whose output differs before its stimulus from what it was before the first gets a fresh
// child from there on, since it carries state from an earlier stimulus.

#include "HostError.h"
#include "Version.h"
#include "challenge/ChallengeReport.h"
#include "challenge/ChallengeRun.h"
#include "challenge/ChildJob.h"
#include "challenge/SourceStimulus.h"
#include "commands/Commands.h"
#include "hosting/IsolationProblem.h"
#include "hosting/PinSetting.h"
#include "hosting/PluginSession.h"
#include "output/OutputFile.h"
#include "output/PrintableText.h"
#include "platform/Platform.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>
#include <sstream>
#include <utility>

namespace qxhost {

namespace {

using challenge::ChallengeReport;
using challenge::ChallengeSettings;
using challenge::ChildJob;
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
// The longest tail: three instances' records of it stay within memory at the highest rate.
constexpr double kLongestTailSeconds = 30.0;
constexpr const char* kDefaultSourceName = "Diagnostic.qxd";
// Where the source module lies relative to the tool's own directory: beside it in an installed
// or unpacked layout, and in the build tree in the module's directory beside the tool's, under
// the tool's parent.
constexpr const char* kBuildTreeSourceDirectory = "modules/nanfall/";
constexpr const char* kSourceGood = "good";

struct ChallengeOptions {
    ChallengeSettings settings;
    std::string pluginId;
    std::vector<std::string> assignments;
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

const Stimulus* stimulusNamed(const std::string& name) {
    const Stimulus* stimulus = challenge::findStimulus(name);
    if (stimulus == nullptr) {
        std::string message = "no stimulus \"" + name + "\" (there are ";
        for (const Stimulus& each : challenge::allStimuli()) {
            message += each.name;
            message += &each == &challenge::allStimuli().back() ? ")" : ", ";
        }
        throw UsageError(message);
    }
    return stimulus;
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
            options.stimuli.push_back(stimulusNamed(optionValue(args, i)));
        } else if (arg == "--set") {
            options.assignments.push_back(optionValue(args, i));
        } else if (arg == "--rate") {
            options.settings.rate =
                parseCount(optionValue(args, i), "--rate", kLowestRate, kHighestRate);
        } else if (arg == "--block") {
            options.settings.block = parseCount(optionValue(args, i), "--block", 1, kLongestBlock);
        } else if (arg == "--seed") {
            options.settings.seed = parseSeed(optionValue(args, i));
        } else if (arg == "--tail") {
            options.settings.tailSeconds = parseSeconds(optionValue(args, i), "--tail");
            if (options.settings.tailSeconds > kLongestTailSeconds) {
                throw UsageError("--tail takes at most 30 seconds");
            }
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

bool fromSource(const Stimulus& stimulus) {
    return stimulus.kind == challenge::StimulusKind::FromSource;
}

bool hasAudioInput(const PluginDescription& plugin) {
    return std::any_of(plugin.pins.begin(), plugin.pins.end(), [](const PinDescription& pin) {
        return pin.isAudio() && pin.direction == PinDirection::In;
    });
}

// The plugins challenged, by index in the module's description.
std::vector<std::size_t> challengedPlugins(const ModuleDescription& target,
                                           const ChallengeOptions& options) {
    std::vector<std::size_t> chosen;
    for (std::size_t i = 0; i < target.plugins.size(); ++i) {
        if (options.pluginId.empty() || target.plugins[i].id == options.pluginId) {
            chosen.push_back(i);
        }
    }
    return chosen;
}

// The --set values as the plugin takes them; every one must name a pin of the plugin.
std::vector<challenge::PinValue> pinValues(const PluginDescription& plugin,
                                           const std::vector<std::string>& assignments) {
    std::vector<challenge::PinValue> values;
    for (const std::string& assignment : assignments) {
        PinSetting setting;
        try {
            setting = parsePinSetting(plugin, assignment);
        } catch (const HostError& error) {
            throw UsageError("--set " + assignment + ": " + error.what());
        }
        values.push_back({setting.pin->id, setting.bytes, setting.position});
    }
    return values;
}

class Challenger {
public:
    Challenger(ChallengeOptions& options, const ModuleDescription& target)
        : options_(options), target_(target) {}

    // The body of a child's job: what it hands back to the tool.
    std::string runJob(const ChildJob& job) const {
        if (job.kind == ChildJob::Kind::Source) {
            return checkSource();
        }
        const PluginDescription& plugin = target_.plugins.at(job.plugin);
        ChallengeSettings settings = options_.settings;
        settings.values = pinValues(plugin, options_.assignments);
        std::vector<const Stimulus*> stimuli;
        for (const std::size_t index : job.stimuli) {
            stimuli.push_back(options_.stimuli.at(index));
        }
        return challenge::encodeOutcomes(challenge::runChallenges(settings, plugin, stimuli));
    }

    // Why the source fails each of the run's stimuli, empty where it does not; for a process
    // that crashed or hung, that.
    std::vector<std::string> sourceFaults() const {
        std::vector<std::string> faults(options_.stimuli.size());
        if (std::none_of(options_.stimuli.begin(), options_.stimuli.end(),
                         [](const Stimulus* s) { return fromSource(*s); })) {
            return faults;
        }
        const platform::IsolatedOutcome outcome = isolate({ChildJob::Kind::Source, 0, {}});
        std::istringstream lines(outcome.payload);
        for (std::size_t i = 0; i < faults.size(); ++i) {
            if (!fromSource(*options_.stimuli[i])) {
                continue;
            }
            std::string line;
            if (outcome.ending != platform::IsolatedOutcome::Ending::Returned ||
                !std::getline(lines, line)) {
                faults[i] = "the source's process: " + isolationProblem(outcome);
            } else if (line != kSourceGood) {
                faults[i] = line;
            }
        }
        return faults;
    }

    PluginResults challengePlugin(std::size_t index, const std::vector<std::string>& faults) {
        const PluginDescription& plugin = target_.plugins[index];
        PluginResults results;
        results.id = plugin.id;
        std::vector<std::optional<StimulusResult>> judged(options_.stimuli.size());
        std::vector<std::size_t> remaining;
        for (std::size_t i = 0; i < options_.stimuli.size(); ++i) {
            if (!faults[i].empty()) {
                judged[i] = challenge::sourceFault(*options_.stimuli[i], faults[i]);
            } else {
                remaining.push_back(i);
            }
        }
        while (!remaining.empty()) {
            const std::size_t done = runShared(index, remaining, judged);
            if (done == 0) {
                // A plugin that hangs on the clean signal hangs before every stimulus: each
                // alone would wait out the whole limit, one after the other.
                const std::optional<platform::IsolatedOutcome> hung =
                    sharedHung_ ? cleanHang(index) : std::nullopt;
                for (const std::size_t stimulus : remaining) {
                    if (hung) {
                        judged[stimulus] = hungOnClean(*options_.stimuli[stimulus], *hung);
                    } else {
                        runAlone(index, stimulus, judged);
                    }
                }
                break;
            }
            remaining.erase(remaining.begin(),
                            remaining.begin() + static_cast<std::ptrdiff_t>(done));
        }
        for (auto& result : judged) {
            results.results.push_back(std::move(*result));
        }
        return results;
    }

private:
    platform::IsolatedOutcome isolate(const ChildJob& job) const {
        challenge::announceJob(job);
        return platform::runIsolated([this, job]() { return runJob(job); },
                                     std::chrono::seconds(options_.timeoutSeconds));
    }

    std::string checkSource() const {
        const challenge::PhaseLengths phases =
            challenge::phaseLengths(options_.settings.rate, options_.settings.tailSeconds);
        std::string lines;
        for (const Stimulus* stimulus : options_.stimuli) {
            if (!fromSource(*stimulus)) {
                continue;
            }
            std::string fault;
            try {
                fault = challenge::sourceFault(options_.settings.sourcePath, stimulus->sourceMode,
                                               stimulus->pattern, options_.settings.block,
                                               phases.of(challenge::Phase::During));
            } catch (const std::exception& error) {
                fault = error.what();
            }
            for (char& c : fault) {
                c = c == '\n' ? ' ' : c;
            }
            lines += (fault.empty() ? std::string(kSourceGood) : "the source: " + fault) + "\n";
        }
        return lines;
    }

    // The clean signal alone through the plugin, in a child of its own, as every stimulus's
    // child runs it first; how that child ended when it ran out of time.
    std::optional<platform::IsolatedOutcome> cleanHang(std::size_t plugin) const {
        platform::IsolatedOutcome outcome = isolate({ChildJob::Kind::Plugin, plugin, {}});
        if (outcome.ending != platform::IsolatedOutcome::Ending::TimedOut) {
            return std::nullopt;
        }
        return outcome;
    }

    static StimulusResult hungOnClean(const Stimulus& stimulus,
                                      const platform::IsolatedOutcome& outcome) {
        StimulusResult result = challenge::judgeEnding(stimulus, outcome);
        result.detail = "not run: the plugin hung on the clean signal alone, before any "
                        "stimulus (" +
                        result.detail + ")";
        return result;
    }

    // Runs the stimuli in one child; judges those it measured and returns how many. None when
    // the child crashed, hung or answered nothing readable.
    std::size_t runShared(std::size_t plugin, const std::vector<std::size_t>& stimuli,
                          std::vector<std::optional<StimulusResult>>& judged) {
        const platform::IsolatedOutcome outcome =
            isolate({ChildJob::Kind::Plugin, plugin, stimuli});
        sharedHung_ = outcome.ending == platform::IsolatedOutcome::Ending::TimedOut;
        // A process that escaped the child's group makes its measures worthless, as a crash.
        if (outcome.ending != platform::IsolatedOutcome::Ending::Returned || outcome.escaped) {
            if (stimuli.size() == 1) {
                judged[stimuli[0]] = challenge::judgeEnding(*options_.stimuli[stimuli[0]], outcome);
                return 1;
            }
            return 0;
        }
        std::vector<challenge::ChallengeOutcome> outcomes;
        try {
            outcomes = challenge::decodeOutcomes(outcome.payload);
            if (outcomes.size() > stimuli.size()) {
                throw HostError("the challenge's process answered more results than asked");
            }
            const std::string note = isolationProblem(outcome);
            std::vector<StimulusResult> results;
            for (std::size_t i = 0; i < outcomes.size(); ++i) {
                const Stimulus& stimulus = *options_.stimuli[stimuli[i]];
                if (outcomes[i].stimulus != stimulus.name) {
                    throw HostError("the challenge's process answered for another stimulus");
                }
                results.push_back(
                    outcomes[i].failed
                        ? challenge::couldNotRun(stimulus, outcomes[i].text)
                        : challenge::judgeMeasures(
                              stimulus, challenge::decodeMeasures(outcomes[i].text), note));
            }
            for (std::size_t i = 0; i < results.size(); ++i) {
                judged[stimuli[i]] = std::move(results[i]);
            }
        } catch (const HostError& error) {
            if (stimuli.size() == 1) {
                judged[stimuli[0]] =
                    challenge::couldNotRun(*options_.stimuli[stimuli[0]], error.what());
                return 1;
            }
            return 0;
        }
        return outcomes.size();
    }

    void runAlone(std::size_t plugin, std::size_t stimulus,
                  std::vector<std::optional<StimulusResult>>& judged) {
        if (runShared(plugin, {stimulus}, judged) == 0) {
            judged[stimulus] =
                challenge::couldNotRun(*options_.stimuli[stimulus], "no result came back");
        }
    }

    ChallengeOptions& options_;
    const ModuleDescription& target_;
    bool sharedHung_ = false; // the last child of stimuli together ran out of time
};

// In a child that is a new run of the tool: the isolated calls before this child's own return
// at once, its own runs the job and ends the process. The tool never makes more calls than
// one for the source and, per plugin, one for its stimuli together, one for the clean signal
// alone and one for each stimulus alone.
int runAsChild(const Challenger& challenger, const ChildJob& job, const ChallengeOptions& options,
               std::size_t plugins) {
    const std::size_t mostCalls = 1 + plugins * (2 + options.stimuli.size());
    for (std::size_t call = 0; call < mostCalls; ++call) {
        platform::runIsolated([&challenger, &job]() { return challenger.runJob(job); },
                              std::chrono::seconds(options.timeoutSeconds));
    }
    throw HostError("a challenge's process was not given its call");
}

} // namespace

int challengeCommand(const Arguments& args) {
    ChallengeOptions options = parseOptions(args);
    const std::optional<ChildJob> inherited = challenge::inheritedJob();
    const ModuleDescription target = describeModule(options.settings.targetPath);
    if (!options.pluginId.empty() && target.findPlugin(options.pluginId) == nullptr) {
        throw UsageError("the module describes no plugin \"" + options.pluginId + "\"");
    }
    const std::vector<std::size_t> plugins = challengedPlugins(target, options);
    // A value for a sample past the longest run would never reach the plugin: the run would
    // look as if it had been given, and judged without it.
    const std::int64_t longestRun =
        challenge::phaseLengths(options.settings.rate, options.settings.tailSeconds).total();
    for (const std::size_t index : plugins) {
        const std::vector<challenge::PinValue> values =
            pinValues(target.plugins[index], options.assignments);
        for (std::size_t i = 0; i < values.size(); ++i) {
            if (values[i].position >= longestRun) {
                throw UsageError(
                    "--set " + options.assignments[i] + ": sample " +
                    std::to_string(values[i].position) + " is past the run, whose last sample is " +
                    std::to_string(longestRun - 1) + " (a longer --tail makes it longer)");
            }
        }
    }
    if (std::any_of(options.stimuli.begin(), options.stimuli.end(),
                    [](const Stimulus* s) { return fromSource(*s); })) {
        if (options.settings.sourcePath.empty()) {
            options.settings.sourcePath = defaultSource();
        }
        challenge::sourcePlugin(describeModule(options.settings.sourcePath));
    }
    Challenger challenger(options, target);
    if (inherited) {
        return runAsChild(challenger, *inherited, options, target.plugins.size());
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
    report.seed = options.settings.seed;
    report.tailSeconds = options.settings.tailSeconds;
    report.toolVersion = kVersion;
    report.phases = challenge::phaseLengths(options.settings.rate, options.settings.tailSeconds);
    std::printf("challenge %s, source %s, rate %d, block %d, seed %llu, tail up to %g s\n",
                printable(report.target).c_str(),
                report.source.empty() ? "(none needed)" : printable(report.source).c_str(),
                report.rate, report.block, static_cast<unsigned long long>(options.settings.seed),
                report.tailSeconds);
    std::fflush(stdout);
    // The source is checked only when some plugin will hear it.
    const bool anyHeard = std::any_of(plugins.begin(), plugins.end(), [&target](std::size_t i) {
        return hasAudioInput(target.plugins[i]);
    });
    const std::vector<std::string> faults =
        anyHeard ? challenger.sourceFaults() : std::vector<std::string>(options.stimuli.size());
    bool failed = false;
    for (const std::size_t index : plugins) {
        const PluginDescription& plugin = target.plugins[index];
        if (!hasAudioInput(plugin)) {
            PluginResults skipped;
            skipped.id = plugin.id;
            skipped.skipped = true;
            std::printf("plugin \"%s\": skipped, no audio input\n", printable(plugin.id).c_str());
            report.plugins.push_back(std::move(skipped));
            continue;
        }
        PluginResults results = challenger.challengePlugin(index, faults);
        std::printf("plugin \"%s\"\n%s\n", printable(plugin.id).c_str(),
                    challenge::tableHeading().c_str());
        for (const StimulusResult& result : results.results) {
            failed = failed || challenge::failsRun(result, options.strict);
            std::printf("%s\n", printable(challenge::tableRow(result)).c_str());
        }
        std::fflush(stdout);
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
