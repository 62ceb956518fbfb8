// qxhost against modules that attack the isolation of its checks: each check is ended at its
// limit whatever the module does to its descriptors, with everything it started, and a result
// counts only when it came back on the check's own channel from a process that printed nothing.

#include "QxhostProcess.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>

namespace qxtest {
namespace {

using Clock = std::chrono::steady_clock;

// The limit given to each check, and what the tool may take on top of it for one check.
constexpr int kLimitSeconds = 2;
constexpr auto kSlack = std::chrono::seconds(5);

struct IsolationCase {
    const char* fixture;
    const char* reason; // found in the FAIL line of process-bounds
};

class QxhostIsolation : public ::testing::TestWithParam<IsolationCase> {};

TEST_P(QxhostIsolation, EndsTheCheckInTimeAndFailsIt) {
    const IsolationCase& c = GetParam();
    const auto start = Clock::now();
    const Outcome validate =
        runQxhost({"validate", fixture(c.fixture), "--filter", "process-bounds", "--timeout",
                   std::to_string(kLimitSeconds)});
    const auto took = Clock::now() - start;
    EXPECT_LT(took, std::chrono::seconds(kLimitSeconds) + kSlack) << validate.output;
    EXPECT_EQ(validate.status, 1) << validate.output;
    const auto failLine = linesStartingWith(validate.output, "FAIL  process-bounds");
    ASSERT_EQ(failLine.size(), 1U) << validate.output;
    EXPECT_NE(failLine[0].find(c.reason), std::string::npos) << failLine[0];
    EXPECT_TRUE(validate.output.ends_with("0 passed, 1 failed\n")) << validate.output;
}

INSTANTIATE_TEST_SUITE_P(
    HostileProcess, QxhostIsolation,
    ::testing::Values(
        // Row 1: once its result pipe had reached end of file the tool waited without limit.
        IsolationCase{"exec_in_process", "hung: no result within 2000 ms"},
        IsolationCase{"close_and_block", "hung: no result within 2000 ms"},
        // Row 6: the module's words were taken for the check's verdict.
        IsolationCase{"write_descriptors", "it printed \"P\\n0\\nall is well"},
        IsolationCase{"print_in_process",
                      "printed something unexpected: \"PASS  everything       the module says "
                      "so\\n\""}),
    [](const auto& param) { return std::string(param.param.fixture); });

bool stillRunning(long pid) {
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH;
}

// Row 8: a process the module started, which even left its group, outlived validate and made
// the checks after it look hung.
TEST(QxhostIsolation, EndsWhatAModuleStartedBeforeTheNextCheck) {
    const std::string pidFile = workFile("fork_in_process.pids");
    std::remove(pidFile.c_str());
    ::setenv("QX_FIXTURE_PID_FILE", pidFile.c_str(), 1);
    const Outcome validate = runQxhost({"validate", fixture("fork_in_process")});
    ::unsetenv("QX_FIXTURE_PID_FILE");
    EXPECT_EQ(validate.status, 0) << validate.output;
    EXPECT_EQ(linesStartingWith(validate.output, "FAIL").size(), 0U) << validate.output;
    std::ifstream pids(pidFile);
    int started = 0;
    for (long pid = 0; pids >> pid; ++started) {
        EXPECT_FALSE(stillRunning(pid)) << "process " << pid << " outlived validate";
    }
    EXPECT_GT(started, 0) << "the fixture started no process";
}

} // namespace
} // namespace qxtest
