// qxhost told to stop in the middle of a check: the check's process and its group end with the
// tool, no partial file stays behind, and the tool ends as the signal ends any program.

#include "QxhostProcess.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace qxtest {
namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kChildAppears = std::chrono::seconds(10);
constexpr auto kToolEnds = std::chrono::seconds(10);
// Long enough for the check's process to be inside the module's hanging call.
constexpr auto kIntoTheCheck = std::chrono::milliseconds(300);
constexpr auto kPause = std::chrono::milliseconds(10);

// The first child of process pid, or 0 while it has none.
pid_t firstChildOf(pid_t pid) {
    std::ifstream children("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) +
                           "/children");
    long child = 0;
    return children >> child ? static_cast<pid_t>(child) : 0;
}

// False once the process has ended, whether or not anyone has reaped it yet.
bool processRuns(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) {
        return false;
    }
    const std::size_t close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() && line[close + 2] != 'Z' &&
           line[close + 2] != 'X';
}

bool anyPartialFileIn(const std::string& directory) {
    for (const auto& entry : std::filesystem::directory_iterator(directory)) {
        if (entry.path().filename().string().find(".partial") != std::string::npos) {
            return true;
        }
    }
    return false;
}

// Starts qxhost with args, its output going nowhere; the tool's process number.
pid_t startQxhost(const std::vector<std::string>& args) {
    std::vector<std::string> words = {QXHOST_PATH};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t tool = 0;
    if (::posix_spawn(&tool, QXHOST_PATH, &actions, nullptr, argv.data(), environ) != 0) {
        tool = 0;
    }
    posix_spawn_file_actions_destroy(&actions);
    return tool;
}

// The check's process the tool started, once it has been in the check a while; 0 when none
// came.
pid_t checkProcessOf(pid_t tool) {
    pid_t check = 0;
    for (const auto giveUp = Clock::now() + kChildAppears; check == 0 && Clock::now() < giveUp;) {
        std::this_thread::sleep_for(kPause);
        check = firstChildOf(tool);
    }
    std::this_thread::sleep_for(kIntoTheCheck);
    return check;
}

struct StopCase {
    const char* name;
    int signal;
};

class QxhostInterrupted : public ::testing::TestWithParam<StopCase> {};

TEST_P(QxhostInterrupted, EndsTheCheckAndItsFilesAndEndsAsTheSignalWould) {
    const StopCase& c = GetParam();
    const std::string directory = workFile(std::string("interrupted-") + c.name);
    std::filesystem::remove_all(directory);
    std::filesystem::create_directories(directory);
    const std::string target = directory + "/out.wav";
    const std::string report = directory + "/report.json";
    const std::vector<std::vector<std::string>> commands = {
        {"validate", fixture("hang_in_process"), "--filter", "process-bounds", "--json", report},
        {"render", fixture("hang_in_process"), "--seconds", "1", "-o", target},
    };
    for (const auto& command : commands) {
        const pid_t tool = startQxhost(command);
        ASSERT_NE(tool, 0);
        const pid_t check = checkProcessOf(tool);
        ASSERT_NE(check, 0) << command[0] << ": the check's process never started";
        ASSERT_EQ(::kill(tool, c.signal), 0);

        int status = 0;
        pid_t ended = 0;
        for (const auto giveUp = Clock::now() + kToolEnds; ended == 0 && Clock::now() < giveUp;) {
            ended = ::waitpid(tool, &status, WNOHANG);
            std::this_thread::sleep_for(kPause);
        }
        if (ended == 0) {
            ::kill(tool, SIGKILL);
            ::waitpid(tool, &status, 0);
            FAIL() << command[0] << ": the tool did not end";
        }
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signal)
            << command[0] << ": status " << status;
        for (const auto giveUp = Clock::now() + kToolEnds;
             processRuns(check) && Clock::now() < giveUp;) {
            std::this_thread::sleep_for(kPause);
        }
        EXPECT_FALSE(processRuns(check)) << command[0] << ": the check's process outlived it";
        if (processRuns(check)) {
            ::kill(check, SIGKILL);
        }
        EXPECT_FALSE(anyPartialFileIn(directory)) << command[0];
        EXPECT_FALSE(std::filesystem::exists(target)) << command[0];
        EXPECT_FALSE(std::filesystem::exists(report)) << command[0];
    }
}

INSTANTIATE_TEST_SUITE_P(EachStop, QxhostInterrupted,
                         ::testing::Values(StopCase{"SIGINT", SIGINT}, StopCase{"SIGTERM", SIGTERM},
                                           StopCase{"SIGHUP", SIGHUP}),
                         [](const auto& param) { return std::string(param.param.name); });

// A tool that is killed outright cannot end anything itself: the check's process ends with it
// all the same, by the signal the kernel sends it when its parent dies.
TEST(QxhostInterrupted, TheChecksProcessDiesWithAToolKilledOutright) {
    const pid_t tool =
        startQxhost({"validate", fixture("hang_in_process"), "--filter", "process-bounds"});
    ASSERT_NE(tool, 0);
    const pid_t check = checkProcessOf(tool);
    ASSERT_NE(check, 0);
    ::kill(tool, SIGKILL);
    int status = 0;
    ::waitpid(tool, &status, 0);
    for (const auto giveUp = Clock::now() + kToolEnds;
         processRuns(check) && Clock::now() < giveUp;) {
        std::this_thread::sleep_for(kPause);
    }
    EXPECT_FALSE(processRuns(check)) << "the check's process outlived the tool";
    if (processRuns(check)) {
        ::kill(check, SIGKILL);
    }
}

} // namespace
} // namespace qxtest
