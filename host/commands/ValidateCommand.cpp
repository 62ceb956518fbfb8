// qxhost validate and list-checks: each check in a child process of its own with a time
// limit, one line per check, and a summary.

#include "commands/Commands.h"
#include "hosting/HostError.h"
#include "platform/Platform.h"
#include "validate/Check.h"

#include <chrono>
#include <cstdio>

namespace qxhost {

namespace {

using validate::Check;
using validate::CheckContext;
using validate::CheckResult;
using validate::Verdict;

constexpr std::uint64_t kDefaultSeed = 1;
constexpr std::int32_t kDefaultTimeoutSeconds = 20;
constexpr char kVerdictSeparator = '\n';

struct ValidateOptions {
    CheckContext context;
    bool onlyFailed = false;
    std::string filter;
    std::int32_t timeoutSeconds = kDefaultTimeoutSeconds;
};

const char* verdictWord(Verdict verdict) {
    switch (verdict) {
    case Verdict::Pass:
        return "PASS";
    case Verdict::Fail:
        return "FAIL";
    case Verdict::Skip:
        return "SKIP";
    case Verdict::Note:
        return "NOTE";
    }
    return "FAIL";
}

// The child's answer: the verdict's letter, a separator, the message.
std::string encode(const CheckResult& result) {
    return std::string(1, verdictWord(result.verdict)[0]) + kVerdictSeparator + result.message;
}

CheckResult decode(const std::string& payload) {
    if (payload.size() < 2 || payload[1] != kVerdictSeparator) {
        return {Verdict::Fail, "the check's process gave no readable result"};
    }
    const std::string message = payload.substr(2);
    switch (payload[0]) {
    case 'P':
        return {Verdict::Pass, message};
    case 'S':
        return {Verdict::Skip, message};
    case 'N':
        return {Verdict::Note, message};
    default:
        return {Verdict::Fail, message};
    }
}

CheckResult runOne(const Check& check, const ValidateOptions& options) {
    const auto body = [&check, &options]() {
        try {
            return encode(check.run(options.context));
        } catch (const validate::SkipCheck& skip) {
            return encode({Verdict::Skip, skip.what()});
        } catch (const std::exception& error) {
            return encode({Verdict::Fail, error.what()});
        }
    };
    const auto outcome = platform::runIsolated(body, std::chrono::seconds(options.timeoutSeconds));
    switch (outcome.ending) {
    case platform::IsolatedOutcome::Ending::Returned:
        return decode(outcome.payload);
    case platform::IsolatedOutcome::Ending::Crashed:
        return {Verdict::Fail, "crashed: " + outcome.detail};
    case platform::IsolatedOutcome::Ending::TimedOut:
        return {Verdict::Fail, "hung: " + outcome.detail};
    case platform::IsolatedOutcome::Ending::ExitedEarly:
        return {Verdict::Fail, "ended without a result: " + outcome.detail};
    }
    return {Verdict::Fail, "unknown ending"};
}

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
        } else if (arg == "--timeout") {
            options.timeoutSeconds = parseCount(optionValue(args, i), "--timeout", 1);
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

int validateCommand(const Arguments& args) {
    const ValidateOptions options = parseOptions(args);
    std::printf("validate %s, seed %llu\n", options.context.modulePath.c_str(),
                static_cast<unsigned long long>(options.context.seed));
    int passed = 0;
    int failed = 0;
    int selected = 0;
    for (const Check& check : validate::allChecks()) {
        if (!options.filter.empty() &&
            std::string(check.name).find(options.filter) == std::string::npos) {
            continue;
        }
        ++selected;
        if (options.context.trace) {
            std::printf("  %s:\n", check.name);
        }
        const CheckResult result = runOne(check, options);
        if (result.verdict == Verdict::Fail) {
            ++failed;
        } else if (result.verdict != Verdict::Skip) {
            ++passed;
        }
        if (!options.onlyFailed || result.verdict == Verdict::Fail) {
            std::printf("%s  %-17s %s\n", verdictWord(result.verdict), check.name,
                        result.message.c_str());
            std::fflush(stdout);
        }
    }
    if (selected == 0) {
        throw UsageError("no check matches \"" + options.filter + "\" (see list-checks)");
    }
    std::printf("%d passed, %d failed\n", passed, failed);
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
