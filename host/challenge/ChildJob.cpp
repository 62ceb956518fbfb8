#include "challenge/ChildJob.h"

#include "platform/Platform.h"

#include <cstdlib>
#include <sstream>

#ifdef _WIN32
#include <windows.h>
#endif

namespace qxhost::challenge {

#ifdef _WIN32
namespace {

constexpr const char* kJobVariable = "QXHOST_CHALLENGE_JOB";
constexpr const char* kSourceWord = "source";
constexpr const char* kPluginWord = "plugin";

// "TOOL source" or "TOOL plugin INDEX STIMULUS...", TOOL the number of the tool's process, so
// that a variable left over from elsewhere is never taken for a job of this run.
std::string encodeJob(const ChildJob& job) {
    std::string text = std::to_string(platform::toolProcessId()) + " ";
    if (job.kind == ChildJob::Kind::Source) {
        return text + kSourceWord;
    }
    text += std::string(kPluginWord) + " " + std::to_string(job.plugin);
    for (const std::size_t stimulus : job.stimuli) {
        text += " " + std::to_string(stimulus);
    }
    return text;
}

std::optional<ChildJob> decodeJob(const std::string& text) {
    std::istringstream words(text);
    std::uint64_t tool = 0;
    std::string kind;
    if (!(words >> tool >> kind) || tool != platform::toolProcessId()) {
        return std::nullopt;
    }
    ChildJob job;
    if (kind == kSourceWord) {
        job.kind = ChildJob::Kind::Source;
        return job;
    }
    if (kind != kPluginWord || !(words >> job.plugin)) {
        return std::nullopt;
    }
    std::size_t stimulus = 0;
    while (words >> stimulus) {
        job.stimuli.push_back(stimulus);
    }
    return job;
}

} // namespace
#endif

void announceJob([[maybe_unused]] const ChildJob& job) {
#ifdef _WIN32
    // The child inherits the tool's environment as it is when the child starts.
    ::SetEnvironmentVariableA(kJobVariable, encodeJob(job).c_str());
#endif
}

std::optional<ChildJob> inheritedJob() {
#ifdef _WIN32
    static const std::optional<ChildJob> job = []() -> std::optional<ChildJob> {
        const char* text = std::getenv(kJobVariable);
        if (text == nullptr || platform::toolProcessId() == ::GetCurrentProcessId()) {
            return std::nullopt;
        }
        return decodeJob(text);
    }();
    return job;
#else
    return std::nullopt;
#endif
}

} // namespace qxhost::challenge
