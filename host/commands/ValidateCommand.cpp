// qxhost validate and list-checks: each check in a child process of its own with a time
// limit (a check of each plugin once for every described plugin), one line per verdict, a
// summary, and with --json the verdicts as a JSON document for CI.

#include "HostError.h"
#include "commands/Commands.h"
#include "description/Description.h"
#include "hosting/CaughtText.h"
#include "hosting/IsolationProblem.h"
#include "output/JsonWriter.h"
#include "output/OutputFile.h"
#include "output/PrintableText.h"
#include "platform/Platform.h"
#include "validate/Check.h"
#include "validate/CleanProcessing.h"
#include "validate/WorkCut.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <map>
#include <optional>

namespace qxhost {

namespace {

using validate::Check;
using validate::CheckContext;
using validate::CheckResult;
using validate::Verdict;

constexpr std::uint64_t kDefaultSeed = 1;
constexpr std::int32_t kDefaultTimeoutSeconds = 20;
// A few ordinary blocks take milliseconds; this is room for a slow start of the process.
constexpr std::int32_t kCleanProcessingSeconds = 5;
constexpr char kFieldSeparator = '\n';
constexpr char kFigureSeparator = '\t';
constexpr std::size_t kFigureText = 32;

struct ValidateOptions {
    CheckContext context;
    bool onlyFailed = false;
    std::string filter;
    std::string jsonPath;
    std::int32_t timeoutSeconds = kDefaultTimeoutSeconds;
};

// One verdict: of the module, or of one plugin when pluginId is set.
struct Verdicts {
    const Check* check;
    std::string pluginId;
    CheckResult result;
};

// A verdict as the report's line starts with it and as the JSON document names it.
struct VerdictNames {
    const char* word;
    const char* json;
};

VerdictNames namesOf(Verdict verdict) {
    switch (verdict) {
    case Verdict::Pass:
        return {"PASS", "passed"};
    case Verdict::Fail:
        return {"FAIL", "failed"};
    case Verdict::Skip:
        return {"SKIP", "skipped"};
    case Verdict::Note:
        return {"NOTE", "note"};
    }
    return {"FAIL", "failed"};
}

const char* verdictWord(Verdict verdict) {
    return namesOf(verdict).word;
}

// The child's answer, in lines: the verdict's letter; the number of figures, then each as its
// name, a tab and its value; the failed case; why the check found the plugin over its real-time
// budget (empty when it did not); the trace's length; then the trace and the message. Names,
// cases and that finding are the checks' own words, which hold no line break or tab.
std::string encode(const CheckResult& result, const std::string& trace,
                   const std::string& overBudget) {
    std::string text = std::string(1, verdictWord(result.verdict)[0]) + kFieldSeparator +
                       std::to_string(result.figures.size()) + kFieldSeparator;
    for (const validate::Figure& figure : result.figures) {
        char value[kFigureText];
        std::snprintf(value, sizeof value, "%.17g", figure.value);
        text += figure.name + kFigureSeparator + value + kFieldSeparator;
    }
    return text + result.failedCase + kFieldSeparator + overBudget + kFieldSeparator +
           std::to_string(trace.size()) + kFieldSeparator + trace + result.message;
}

struct Answer {
    CheckResult result;
    std::string trace;
    bool loadHung = false;  // the check's limit passed while the module was loading
    bool hung = false;      // the check's limit passed after the module was loaded
    std::string overBudget; // why the check found the plugin over its real-time budget
};

// Reads the fields of the child's answer one by one; each read fails once one did.
class AnswerReader {
public:
    explicit AnswerReader(const std::string& payload) : payload_(payload) {}

    bool ok() const { return ok_; }
    std::string field() {
        const std::size_t end = ok_ ? payload_.find(kFieldSeparator, at_) : std::string::npos;
        if (end == std::string::npos) {
            ok_ = false;
            return {};
        }
        std::string text = payload_.substr(at_, end - at_);
        at_ = end + 1;
        return text;
    }
    std::size_t count() {
        const std::string text = field();
        std::size_t number = 0;
        const auto [stop, error] = std::from_chars(text.data(), text.data() + text.size(), number);
        ok_ = ok_ && !text.empty() && error == std::errc() && stop == text.data() + text.size();
        return number;
    }
    std::optional<validate::Figure> figure() {
        const std::string text = field();
        const std::size_t tab = text.find(kFigureSeparator);
        if (!ok_ || tab == std::string::npos) {
            ok_ = false;
            return std::nullopt;
        }
        validate::Figure figure{text.substr(0, tab), 0.0};
        const char* first = text.data() + tab + 1;
        const char* last = text.data() + text.size();
        const auto [stop, error] = std::from_chars(first, last, figure.value);
        ok_ = first != last && error == std::errc() && stop == last;
        return figure;
    }
    // The rest: n bytes, then everything after them.
    std::string take(std::size_t n) {
        if (!ok_ || n > payload_.size() - at_) {
            ok_ = false;
            return {};
        }
        std::string text = payload_.substr(at_, n);
        at_ += n;
        return text;
    }
    std::string rest() const { return ok_ ? payload_.substr(at_) : std::string(); }

private:
    const std::string& payload_;
    std::size_t at_ = 0;
    bool ok_ = true;
};

Answer decode(const std::string& payload) {
    Answer unreadable{
        {Verdict::Fail, "the check's process gave no readable result"}, {}, false, false, {}};
    AnswerReader reader(payload);
    const std::string letter = reader.field();
    Answer answer;
    const std::size_t figures = reader.count();
    // Each figure takes at least two bytes: a count beyond that cannot be honest.
    if (!reader.ok() || letter.size() != 1 || figures > payload.size()) {
        return unreadable;
    }
    for (std::size_t i = 0; i < figures && reader.ok(); ++i) {
        if (auto figure = reader.figure()) {
            answer.result.figures.push_back(std::move(*figure));
        }
    }
    answer.result.failedCase = reader.field();
    answer.overBudget = reader.field();
    const std::size_t traceLength = reader.count();
    answer.trace = reader.take(traceLength);
    const std::string message = reader.rest();
    if (!reader.ok()) {
        return unreadable;
    }
    answer.result.message = message;
    switch (letter[0]) {
    case 'P':
        answer.result.verdict = Verdict::Pass;
        break;
    case 'S':
        answer.result.verdict = Verdict::Skip;
        break;
    case 'N':
        answer.result.verdict = Verdict::Note;
        break;
    default:
        answer.result.verdict = Verdict::Fail;
        break;
    }
    return answer;
}

Answer runOne(CheckResult (*run)(const CheckContext&), const ValidateOptions& options,
              std::int32_t timeoutSeconds) {
    const auto body = [run, &options]() {
        CheckResult result;
        try {
            // What the tool learned of the plugin's budget reaches the check's process.
            CheckContext context = options.context;
            context.overBudget = platform::handedToIsolatedCall();
            validate::startWork(context);
            result = run(context);
            const std::string cut = validate::takeWorkCut();
            if (result.verdict == Verdict::Pass || result.verdict == Verdict::Note) {
                result.message += cut;
            }
        } catch (const validate::SkipCheck& skip) {
            result = {Verdict::Skip, skip.what()};
        } catch (...) {
            result = {Verdict::Fail, caughtText(std::current_exception())};
        }
        if (const std::string refused = platform::refusedLoad(); !refused.empty()) {
            result = {Verdict::Skip, refused};
        }
        return encode(result, validate::takeTrace(), validate::takeOverBudget());
    };
    platform::handToIsolatedCalls(options.context.overBudget);
    const auto outcome = platform::runIsolated(body, std::chrono::seconds(timeoutSeconds));
    const std::string problem = isolationProblem(outcome);
    if (!problem.empty()) {
        const bool timedOut = outcome.ending == platform::IsolatedOutcome::Ending::TimedOut;
        const bool loading = outcome.stage == platform::IsolatedStage::LoadingModule;
        // The case the check was in, when it noted one, names what the plugin met.
        const validate::CaseNote note = validate::readCaseNote(outcome.caseNote);
        Answer failed{
            {Verdict::Fail, note.key.empty() ? problem : problem + ", " + note.text, {}, note.key},
            {},
            timedOut && loading,
            timedOut && !loading,
            {}};
        if (outcome.ending == platform::IsolatedOutcome::Ending::Returned) {
            failed.trace = decode(outcome.payload).trace;
        }
        return failed;
    }
    return decode(outcome.payload);
}

// Whether each plugin hangs in ordinary processing, found once, when a check of it first ran
// out of time: a plugin that hangs in any block would cost every later check its whole limit,
// one that hangs only on what a check gave it is still judged by each check that meets it.
class HangWatch {
public:
    explicit HangWatch(const ValidateOptions& options) : options_(options) {}

    // Why the check is not run for the plugin: empty when it is.
    std::string notRun(const std::string& pluginId) const {
        const auto found = hungIn_.find(pluginId);
        if (found == hungIn_.end() || found->second.empty()) {
            return {};
        }
        return "not run: the plugin hung in ordinary processing in " + found->second;
    }

    // After a check of the plugin ran out of time: what its failure adds, empty when ordinary
    // processing does not hang.
    std::string afterHang(const Check& check, const std::string& pluginId) {
        if (hungIn_.contains(pluginId)) {
            return {};
        }
        ValidateOptions clean = options_;
        clean.context.pluginId = pluginId;
        clean.context.trace = false;
        clean.context.overBudget.clear();
        const Answer answer = runOne(validate::runCleanProcessing, clean,
                                     std::min(options_.timeoutSeconds, kCleanProcessingSeconds));
        const bool hangs = answer.hung || answer.loadHung;
        hungIn_[pluginId] = hangs ? check.name : "";
        return hangs ? "; it hangs in ordinary processing too (a few blocks of noise at the "
                       "pins' ordinary values), so the checks after it that process are not run"
                     : "";
    }

private:
    const ValidateOptions& options_;
    std::map<std::string, std::string> hungIn_; // the check it hung in; empty: it does not
};

ValidateOptions parseOptions(const Arguments& args) {
    ValidateOptions options;
    options.context.seed = kDefaultSeed;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--seed") {
            options.context.seed = parseSeed(optionValue(args, i));
        } else if (arg == "--only-failed") {
            options.onlyFailed = true;
        } else if (arg == "--filter") {
            options.filter = optionValue(args, i);
        } else if (arg == "--trace") {
            options.context.trace = true;
        } else if (arg == "--strict-finite") {
            options.context.strictFinite = true;
        } else if (arg == "--json") {
            options.jsonPath = optionValue(args, i);
        } else if (arg == "--case") {
            options.context.onlyCase = optionValue(args, i);
        } else if (arg == "--timeout") {
            options.timeoutSeconds = parseTimeoutSeconds(optionValue(args, i));
        } else if (!arg.starts_with("-") && options.context.modulePath.empty()) {
            options.context.modulePath = arg;
        } else {
            throw UsageError("validate does not take \"" + arg + "\"");
        }
    }
    if (options.context.modulePath.empty()) {
        throw UsageError("validate wants a module");
    }
    return options;
}

} // namespace

// The described plugins' ids, read from the file without loading the module; none when there
// is no usable description (the checks then say so themselves).
std::vector<std::string> describedPlugins(const std::string& modulePath) {
    std::string error;
    const auto description = readModuleDescription(modulePath, error);
    std::vector<std::string> ids;
    if (description) {
        for (const PluginDescription& plugin : description->plugins) {
            // A plugin listed twice is the description check's finding, checked once here.
            if (std::find(ids.begin(), ids.end(), plugin.id) == ids.end()) {
                ids.push_back(plugin.id);
            }
        }
    }
    return ids;
}

void writeResults(JsonWriter& json, const std::vector<Verdicts>& verdicts,
                  const std::string& pluginId) {
    json.key("results").beginArray();
    for (const Verdicts& entry : verdicts) {
        if (entry.pluginId != pluginId) {
            continue;
        }
        json.beginObject();
        json.key("check").value(entry.check->name);
        json.key("verdict").value(namesOf(entry.result.verdict).json);
        json.key("detail").value(printable(entry.result.message));
        json.key("figures").beginObject();
        for (const validate::Figure& figure : entry.result.figures) {
            json.key(figure.name).value(figure.value);
        }
        json.endObject();
        json.endObject();
    }
    json.endArray();
}

// Texts from the module pass through printable, so that the document is valid UTF-8 whatever
// bytes the module hands over.
std::string jsonReport(const ValidateOptions& options, const std::vector<std::string>& plugins,
                       const std::vector<Verdicts>& verdicts, int passed, int failed) {
    JsonWriter json;
    json.beginObject();
    json.key("target").value(printable(options.context.modulePath));
    json.key("seed").value(static_cast<std::int64_t>(options.context.seed));
    json.key("passed").value(static_cast<std::int64_t>(passed));
    json.key("failed").value(static_cast<std::int64_t>(failed));
    json.key("module").beginObject();
    writeResults(json, verdicts, "");
    json.endObject();
    json.key("plugins").beginArray();
    for (const std::string& id : plugins) {
        json.beginObject();
        json.key("id").value(printable(id));
        writeResults(json, verdicts, id);
        json.endObject();
    }
    json.endArray();
    json.endObject();
    return json.text();
}

int validateCommand(const Arguments& args) {
    ValidateOptions options = parseOptions(args);
    std::optional<OutputFile> json;
    if (!options.jsonPath.empty()) {
        json.emplace(options.jsonPath);
        json->refuseSameFile(options.context.modulePath, "the module itself");
    }
    std::printf("validate %s, seed %llu\n", printable(options.context.modulePath).c_str(),
                static_cast<unsigned long long>(options.context.seed));
    const std::vector<std::string> plugins = describedPlugins(options.context.modulePath);
    int passed = 0;
    int failed = 0;
    int selected = 0;
    std::vector<Verdicts> verdicts;
    HangWatch hangs(options);
    // Why each plugin is known to run over its real-time budget, once a check found it.
    std::map<std::string, std::string> overBudget;
    for (const Check& check : validate::allChecks()) {
        if (!options.filter.empty() &&
            std::string(check.name).find(options.filter) == std::string::npos) {
            continue;
        }
        ++selected;
        if (options.context.trace) {
            std::printf("  %s:\n", check.name);
        }
        std::vector<std::string> targets = {""};
        if (check.ofEachPlugin && !plugins.empty()) {
            targets = plugins;
        }
        for (const std::string& target : targets) {
            options.context.pluginId = target;
            options.context.overBudget = overBudget[target];
            Answer answer;
            if (const std::string notRun = hangs.notRun(target); !notRun.empty()) {
                answer.result = {Verdict::Skip, notRun};
            } else {
                answer = runOne(check.run, options, options.timeoutSeconds);
                if (answer.hung && check.ofEachPlugin) {
                    answer.result.message += hangs.afterHang(check, target);
                }
            }
            const CheckResult& result = answer.result;
            if (!answer.overBudget.empty()) {
                overBudget[target] = answer.overBudget;
            }
            if (answer.loadHung) {
                // Every later load would hang the same way: those checks are not waited out.
                platform::refuseModuleLoads(std::string("not run: loading the module hung in ") +
                                            check.name);
            }
            std::fputs(answer.trace.c_str(), stdout);
            if (result.verdict == Verdict::Fail) {
                ++failed;
            } else if (result.verdict != Verdict::Skip) {
                ++passed;
            }
            if (!options.onlyFailed || result.verdict == Verdict::Fail) {
                const std::string whose =
                    plugins.size() > 1 && !target.empty() ? "\"" + target + "\": " : "";
                std::printf("%s  %-17s %s\n", verdictWord(result.verdict), check.name,
                            printable(whose + result.message).c_str());
                if (result.verdict == Verdict::Fail) {
                    // The checks are seeded and otherwise the same on every run: the check's
                    // name and the seed repeat the failure; a case alone repeats the case.
                    const std::string onlyCase =
                        result.failedCase.empty() ? "" : " --case " + result.failedCase;
                    std::printf("      repeat: qxhost validate %s --filter %s --seed %llu%s\n",
                                printable(options.context.modulePath).c_str(), check.name,
                                static_cast<unsigned long long>(options.context.seed),
                                printable(onlyCase).c_str());
                }
                std::fflush(stdout);
            }
            verdicts.push_back({&check, target, result});
        }
    }
    if (selected == 0) {
        throw UsageError("no check matches \"" + options.filter + "\" (see list-checks)");
    }
    std::printf("%d passed, %d failed\n", passed, failed);
    if (json) {
        json->write(jsonReport(options, plugins, verdicts, passed, failed));
    }
    return failed == 0 ? kExitOk : kExitFailed;
}

int listChecksCommand(const Arguments& args) {
    if (!args.empty()) {
        throw UsageError("list-checks takes no arguments");
    }
    for (const Check& check : validate::allChecks()) {
        std::printf("%-17s %s\n", check.name, check.summary);
    }
    return kExitOk;
}

} // namespace qxhost
