// qxhost against modules that attack the isolation of its checks: each check is ended at its
// limit whatever the module does to its descriptors, with everything it started, and a result
// counts only when it came back on the check's own channel from a process that printed nothing.

#include "QxhostProcess.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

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
        // Row 10: the module's exception text read as the check's verdict, and the tool's own
        // code for a result it could not hand back surfaced bare.
        IsolationCase{"throw_standard_in_process",
                      "the plugin threw: \"render completed; 14 passed\""},
        IsolationCase{"throw_other_in_process",
                      "the plugin threw something that is not a standard exception"},
        IsolationCase{"close_descriptors",
                      "ended without a result: exit status 125 (its result could not be written "
                      "back: the channel the tool gave it for that was closed or broken)"},
        IsolationCase{"print_in_process",
                      "printed something unexpected: \"PASS  everything       the module says "
                      "so\\n\""}),
    [](const auto& param) { return std::string(param.param.fixture); });

bool stillRunning(long pid) {
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH;
}

// Row 8: a process the module started, which even left its group, outlived validate and made
// the checks after it look hung. Getting out of the check's group is itself a failure: it was
// ended, and the check cannot vouch for what it did. A process that leaves for a session of its
// own, and one that joins the tool's own group, where ending the check's group misses it.
class QxhostIsolationEscape : public ::testing::TestWithParam<const char*> {};

TEST_P(QxhostIsolationEscape, EndsAndFailsWhatLeftTheChecksGroup) {
    const std::string pidFile = workFile(std::string(GetParam()) + ".pids");
    std::remove(pidFile.c_str());
    ::setenv("QX_FIXTURE_PID_FILE", pidFile.c_str(), 1);
    const Outcome validate = runQxhost({"validate", fixture(GetParam())});
    ::unsetenv("QX_FIXTURE_PID_FILE");
    // Starting a process in process is against the rules of a real-time thread; a process that
    // leaves the check's group fails the check it ran in as well.
    EXPECT_EQ(validate.status, 1) << validate.output;
    const auto failed = linesStartingWith(validate.output, "FAIL");
    EXPECT_FALSE(failed.empty()) << validate.output;
    for (const std::string& line : failed) {
        const bool escaped =
            line.find("a process it started left the check's process group") != std::string::npos;
        const bool forbidden = line.find("realtime-calls") != std::string::npos &&
                               line.find("the first: fork") != std::string::npos;
        EXPECT_TRUE(escaped || forbidden) << line;
    }
    // Those that lived long enough to write their number (the ending may beat some to it).
    std::ifstream pids(pidFile);
    for (long pid = 0; pids >> pid;) {
        EXPECT_FALSE(stillRunning(pid)) << "process " << pid << " outlived validate";
    }
}

INSTANTIATE_TEST_SUITE_P(EveryWayOut, QxhostIsolationEscape,
                         ::testing::Values("fork_in_process", "join_tool_group"));

// A process that starts a new session and forks away at every step, a new number each time,
// used to outrun the ending and outlive the tool; challenge called the run ok. Challenge fails
// a process that left the check's group as validate does.
TEST(QxhostIsolation, AProcessThatEscapesAtEveryForkFailsValidateAndChallengeAlike) {
    struct Case {
        std::vector<std::string> args;
        const char* line; // the start of each failing line
    };
    const Case cases[] = {
        {{"validate", fixture("escape_at_every_fork"), "--filter", "process-bounds"},
         "FAIL  process-bounds    ended untidily: "},
        {{"challenge", fixture("fork_effect"), "--stimulus", "zero", "--stimulus", "nan"},
         "  zero           crashed         ended untidily: "},
        // Into the tool's own group, which ending the check's group does not reach.
        {{"challenge", fixture("join_tool_group_effect"), "--stimulus", "zero", "--stimulus",
          "nan"},
         "  zero           crashed         ended untidily: "},
    };
    for (const Case& c : cases) {
        const auto start = Clock::now();
        const Outcome outcome = runQxhost(c.args);
        EXPECT_LT(Clock::now() - start, kSlack) << outcome.output;
        EXPECT_EQ(outcome.status, 1) << outcome.output;
        const auto lines = linesStartingWith(outcome.output, c.line);
        ASSERT_EQ(lines.size(), 1U) << outcome.output;
        EXPECT_NE(lines[0].find("a process it started left the check's process group"),
                  std::string::npos)
            << lines[0];
    }
}

// A load that hangs used to cost every check that loads the module its whole limit, one after
// the other. It is waited out once; the checks that would load it again are not run, and say
// why, while a check that reads only the file still runs.
TEST(QxhostIsolation, ALoadThatHangsIsWaitedOutOnce) {
    const auto start = Clock::now();
    const Outcome validate = runQxhost(
        {"validate", fixture("hang_on_load"), "--timeout", std::to_string(kLimitSeconds)});
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(kLimitSeconds) + kSlack)
        << validate.output;
    EXPECT_EQ(validate.status, 1) << validate.output;
    const auto failed = linesStartingWith(validate.output, "FAIL");
    ASSERT_EQ(failed.size(), 1U) << validate.output;
    EXPECT_NE(failed[0].find("hung: no result within 2000 ms, while the module was loading"),
              std::string::npos)
        << failed[0];
    // Every check that loads the module; a check may be skipped for a reason of its own first.
    std::size_t notRun = 0;
    for (const std::string& line : linesStartingWith(validate.output, "SKIP")) {
        notRun += line.find("not run: loading the module hung in export") != std::string::npos;
    }
    EXPECT_GT(notRun, 10U) << validate.output;
    EXPECT_EQ(linesStartingWith(validate.output, "PASS  description").size(), 1U)
        << validate.output;
}

// The lines of text that hold part.
std::size_t linesWith(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    std::size_t from = 0;
    for (std::size_t end = text.find('\n'); end != std::string::npos;
         from = end + 1, end = text.find('\n', from)) {
        count += text.substr(from, end - from).find(part) != std::string::npos;
    }
    return count;
}

// How many checks list-checks names after the one given.
std::size_t checksAfter(const std::string& name) {
    const Outcome listed = runQxhost({"list-checks"});
    const std::size_t at = listed.output.find(name + " ");
    if (at == std::string::npos) {
        return 0;
    }
    return linesWith(listed.output.substr(at), " ") - 1;
}

// A plugin that hangs in every block used to cost validate each processing check's whole limit
// and challenge each stimulus's, one after the other. The hang is waited out once (with a few
// ordinary blocks, or the clean signal alone, to tell it from a hang on what one check or
// stimulus gave it); what would meet it again is not run, and says why. A hang only on special
// values is still found by each check or stimulus that meets it, and nothing of a plugin that
// does not hang is left out.
TEST(QxhostIsolation, AHangInEveryBlockIsWaitedOutOnce) {
    const std::string limit = std::to_string(kLimitSeconds);
    struct Case {
        std::vector<std::string> args;
        int status;
        int limits;                       // the limits the run may wait out
        std::vector<std::string> present; // each in the output
        std::size_t failures;             // lines starting with FAIL
        std::size_t notRun;               // lines that say what hung instead of running
    };
    const Case cases[] = {
        {{"validate", fixture("hang_in_process"), "--timeout", limit},
         1,
         2,
         {"FAIL  time-soak         hung: no result within 2000 ms; it hangs in ordinary "
          "processing too"},
         1,
         checksAfter("time-soak")},
        {{"validate", fixture("hang_on_huge_mode"), "--timeout", limit},
         1,
         1,
         {"FAIL  control-values    hung: no result within 2000 ms, with \"Mode\" = 2147483647 (no "
          "label) at a block start, in the block it was given\n",
          "PASS  process-bounds", "PASS  defaults"},
         1,
         0},
        // A correct module has its checks' own limit: on a busy machine under a sanitizer a
        // check that processes at many rates may take longer than the short one.
        {{"validate", fixture("good")}, 0, 0, {"PASS  defaults"}, 0, 0},
        {{"challenge", fixture("hang_in_process_effect"), "--stimulus", "nan", "--stimulus", "zero",
          "--stimulus", "max", "--timeout", limit},
         1,
         2,
         {"  zero           hung            not run: the plugin hung on the clean signal alone, "
          "before any stimulus (hung: no result within 2000 ms)"},
         0,
         3},
        {{"challenge", fixture("spin_on_infinity"), "--stimulus", "+inf", "--stimulus", "zero",
          "--stimulus", "max", "--timeout", limit},
         1,
         3,
         {"  +inf           hung            no result within 2000 ms", "  zero           ok",
          "  max            hung            no result within 2000 ms"},
         0,
         0},
        {{"challenge", fixture("good_effect"), "--stimulus", "+inf", "--stimulus", "zero"},
         0,
         0,
         {"  +inf           ok", "  zero           ok"},
         0,
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args[1]);
        const auto start = Clock::now();
        const Outcome outcome = runQxhost(c.args);
        EXPECT_LT(Clock::now() - start, std::chrono::seconds(c.limits * kLimitSeconds) + kSlack)
            << outcome.output;
        EXPECT_EQ(outcome.status, c.status) << outcome.output;
        for (const std::string& line : c.present) {
            EXPECT_NE(outcome.output.find(line), std::string::npos) << line << outcome.output;
        }
        EXPECT_EQ(linesStartingWith(outcome.output, "FAIL").size(), c.failures) << outcome.output;
        EXPECT_EQ(linesWith(outcome.output, "not run: the plugin hung"), c.notRun)
            << outcome.output;
    }
}

} // namespace
} // namespace qxtest

namespace qxtest {
namespace {

std::string fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool anyPartialFileIn(const std::string& directory) {
    for (const auto& entry : std::filesystem::directory_iterator(directory)) {
        if (entry.path().filename().string().find(".partial-") != std::string::npos) {
            return true;
        }
    }
    return false;
}

// Row 4: a crash in process used to leave an empty WAV where the old file was, and the module
// named as the output was overwritten while loaded.
TEST(QxhostRenderKeepsFiles, ARunThatEndsEarlyLeavesTheOldFileAsItWas) {
    struct Case {
        const char* fixture;
        const char* reason;
    };
    const Case cases[] = {
        {"crash_in_process", "the plugin's process crashed: signal 11"},
        {"hang_in_process", "the plugin's process hung: no result within 1000 ms"},
        {"exit_on_load", "the plugin's process ended without a result: exit status 0"},
        {"close_and_block", "the plugin's process hung"},
        {"throw_standard_in_process", "the plugin threw: \"render completed; 14 passed\""},
    };
    const std::string directory = workFile("render-kept");
    std::filesystem::create_directories(directory);
    const std::string target = directory + "/kept.wav";
    for (const Case& c : cases) {
        { std::ofstream(target, std::ios::binary | std::ios::trunc) << "the old file"; }
        const Outcome render = runQxhost(
            {"render", fixture(c.fixture), "--seconds", "0.1", "--timeout", "1", "-o", target});
        EXPECT_EQ(render.status, 1) << c.fixture << "\n" << render.output;
        EXPECT_NE(render.output.find(c.reason), std::string::npos) << render.output;
        EXPECT_NE(render.output.find(target + " is left as it was"), std::string::npos)
            << render.output;
        EXPECT_EQ(fileBytes(target), "the old file") << c.fixture;
        EXPECT_FALSE(anyPartialFileIn(directory)) << c.fixture;
    }
    // Where there was no file, none is left, and the message does not claim one was kept.
    const std::string absent = directory + "/absent.wav";
    const Outcome none = runQxhost({"render", fixture("crash_in_process"), "--seconds", "0.1",
                                    "--timeout", "1", "-o", absent});
    EXPECT_EQ(none.status, 1) << none.output;
    EXPECT_NE(none.output.find(absent + " was not written"), std::string::npos) << none.output;
    EXPECT_FALSE(std::filesystem::exists(absent));
    EXPECT_FALSE(anyPartialFileIn(directory));
    // A run that completes replaces the file.
    const Outcome render = runQxhost(
        {"render", fixture("good"), "--seconds", "0.01", "--set", "Mode=1", "-o", target});
    EXPECT_EQ(render.status, 0) << render.output;
    EXPECT_EQ(fileBytes(target).substr(0, 4), "RIFF");
    EXPECT_FALSE(anyPartialFileIn(directory));
}

// The second round's finding 6: a hang cost render its whole limit, 600 s by default. A render
// that stops moving is found within the longest a block may take, whatever the whole limit.
TEST(QxhostRenderKeepsFiles, ARenderThatStopsMovingEndsWithoutItsWholeLimit) {
    for (const char* hanging : {"hang_in_process", "hang_on_load"}) {
        const auto start = std::chrono::steady_clock::now();
        const Outcome render = runQxhost(
            {"render", fixture(hanging), "--seconds", "1", "-o", workFile("stalled.wav")});
        EXPECT_LT(std::chrono::steady_clock::now() - start,
                  std::chrono::seconds(10) + std::chrono::seconds(5));
        EXPECT_EQ(render.status, 1) << render.output;
        EXPECT_NE(render.output.find("the plugin's process hung: no progress within 10000 ms"),
                  std::string::npos)
            << render.output;
    }
}

TEST(QxhostRenderKeepsFiles, RefusesToWriteOverTheModule) {
    const std::string module = workFile("render-self.qxd");
    std::filesystem::copy_file(fixture("good"), module,
                               std::filesystem::copy_options::overwrite_existing);
    const std::string before = fileBytes(module);
    const std::string sameFileOtherName = workFile("./render-self.qxd");
    for (const std::string& output : {module, sameFileOtherName}) {
        const Outcome render = runQxhost({"render", module, "--seconds", "0.01", "-o", output});
        EXPECT_EQ(render.status, 2) << render.output;
        EXPECT_NE(render.output.find("is the module itself"), std::string::npos) << render.output;
    }
    EXPECT_EQ(fileBytes(module), before);
}

// Row 15: the limits and counts that used to wrap, hide what was lost or say too little.
TEST(QxhostLimits, NumericOptionsAreRangeCheckedBeforeUse) {
    const std::vector<std::vector<std::string>> refused = {
        {"validate", nanfallModule(), "--timeout", "4294968"},
        {"validate", nanfallModule(), "--timeout", "0"},
        {"info", nanfallModule(), "--timeout", "99999999999"},
        {"run", nanfallModule(), "--block", "2147483647"},
        {"run", nanfallModule(), "--blocks", "2147483647"},
        {"render", nanfallModule(), "--seconds", "1", "--rate", "2147483647", "-o", "x.wav"},
        {"render", nanfallModule(), "--seconds", "1", "--timeout", "86401", "-o", "x.wav"},
    };
    for (const auto& args : refused) {
        const Outcome outcome = runQxhost(args);
        EXPECT_EQ(outcome.status, 2) << args[2] << " " << args[3] << "\n" << outcome.output;
        EXPECT_NE(outcome.output.find("wants a whole number from"), std::string::npos)
            << outcome.output;
    }
}

TEST(QxhostLimits, RunSaysHowManyCallsEachBlockLost) {
    // 20,000 requests a block: the record keeps 8,192 and counts the rest, block by block.
    const Outcome run = runQxhost({"run", fixture("many_host_calls"), "--no-start",
                                   "--no-initial-values", "--blocks", "2", "--set", "Mode=1@64"});
    EXPECT_EQ(run.status, 0) << run.output.substr(0, 2000);
    const auto lost = linesStartingWith(run.output, "  -> and ");
    ASSERT_EQ(lost.size(), 2U) << run.output.substr(0, 2000);
    EXPECT_EQ(lost[0], "  -> and 11808 more host calls, beyond the 8192 the host records");
    // The second block made two calls more (the new Mode's countdown and its report), and
    // does not count the first block's losses again.
    EXPECT_EQ(lost[1], "  -> and 11810 more host calls, beyond the 8192 the host records");
}

TEST(QxhostLimits, ARenderOfTooManyOutputsNamesTheFileAndTheReason) {
    const std::string target = workFile("many.wav");
    const Outcome render =
        runQxhost({"render", fixture("many_outputs"), "--seconds", "0.01", "-o", target});
    EXPECT_EQ(render.status, 1) << render.output;
    EXPECT_NE(render.output.find("plugin \"QX Fixture\" describes more than 1024 pins, more "
                                 "than the tool takes"),
              std::string::npos)
        << render.output;
}

// The second round's finding 6: 10,000 outputs cost the tool so much work of its own that it
// called the module hung. A description beyond the documented size is refused at once, with
// what the tool takes; one at the size is read.
TEST(QxhostLimits, ADescriptionBeyondTheToolsSizeIsRefusedNotWorkedOn) {
    const std::pair<const char*, const char*> cases[] = {
        {"most_pins", "    pins      1024\n"},
        {"too_many_pins", "describes more than 1024 pins, more than the tool takes"},
        {"many_outputs", "describes more than 1024 pins, more than the tool takes"},
        {"most_plugins", "plugin \"QX Fixture 64\"\n"},
        {"too_many_plugins",
         "the description lists more than 64 plugins, more than the tool takes"},
    };
    for (const auto& [name, expected] : cases) {
        const Outcome info = runQxhost({"info", "--no-load", fixture(name)});
        EXPECT_EQ(info.status, std::string(name).starts_with("most") ? 0 : 1) << info.output;
        EXPECT_NE(info.output.find(expected), std::string::npos) << name << "\n" << info.output;
    }
    // Well within one check's default limit, even under a sanitizer: the document is read and
    // refused, not worked on.
    const auto start = Clock::now();
    const Outcome validate = runQxhost({"validate", fixture("many_outputs")});
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(20)) << validate.output;
    EXPECT_EQ(validate.output.find("hung"), std::string::npos) << validate.output;
    EXPECT_EQ(linesStartingWith(validate.output, "FAIL  description").size(), 1U)
        << validate.output;
}

} // namespace
} // namespace qxtest
