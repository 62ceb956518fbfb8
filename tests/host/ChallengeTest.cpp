// qxhost challenge from the command line: which plugins it takes on, where it finds its
// source, what its exit status says, and what it refuses. Every verdict on every stimulus is
// checked by tests/challenge.

#include "QxhostProcess.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

namespace qxtest {
namespace {

// The verdict word in the table row of stimulus.
std::string verdictOf(const Outcome& outcome, const std::string& stimulus) {
    const auto rows = linesStartingWith(outcome.output, "  " + stimulus + " ");
    if (rows.size() != 1) {
        return "no single row for " + stimulus;
    }
    std::istringstream words(rows[0]);
    std::string name;
    std::string verdict;
    words >> name >> verdict;
    return verdict;
}

TEST(QxhostChallenge, SkipsAPluginWithoutAudioInput) {
    const Outcome outcome = runQxhost({"challenge", nanfallModule()});
    EXPECT_EQ(outcome.status, 0) << outcome.output;
    EXPECT_EQ(
        linesStartingWith(outcome.output, "plugin \"QX Nanfall\": skipped, no audio input").size(),
        1U)
        << outcome.output;
    EXPECT_TRUE(outcome.output.ends_with("challenge passed\n")) << outcome.output;
}

struct StatusCase {
    const char* fixture;
    const char* stimulus;
    bool strict;
    const char* verdict;
    int status;
};

class QxhostChallengeStatus : public ::testing::TestWithParam<StatusCase> {};

TEST_P(QxhostChallengeStatus, FollowsTheVerdict) {
    const StatusCase& c = GetParam();
    // A short limit where the plugin hangs; elsewhere the default, ample on a busy machine.
    std::vector<std::string> args = {"challenge", fixture(c.fixture), "--stimulus", c.stimulus};
    if (std::string(c.verdict) == "hung") {
        args.insert(args.end(), {"--timeout", "1"});
    }
    if (c.strict) {
        args.emplace_back("--strict");
    }
    const Outcome outcome = runQxhost(args);
    EXPECT_EQ(outcome.status, c.status) << outcome.output;
    EXPECT_EQ(verdictOf(outcome, c.stimulus), c.verdict) << outcome.output;
}

INSTANTIATE_TEST_SUITE_P(
    EachKindOfEnding, QxhostChallengeStatus,
    ::testing::Values(StatusCase{"crash_on_nan", "nan", false, "crashed", 1},
                      StatusCase{"crash_on_nan", "+inf", false, "ok", 0},
                      StatusCase{"spin_on_infinity", "-inf", false, "hung", 1},
                      StatusCase{"slow_on_subnormal", "subnormal-max", false, "ok", 0},
                      StatusCase{"slow_on_subnormal", "subnormal-max", true, "ok", 1},
                      StatusCase{"slow_on_subnormal", "-0", true, "ok", 0}),
    [](const auto& param) {
        return std::string(param.param.fixture) + "_" + std::to_string(param.index) +
               (param.param.strict ? "_strict" : "");
    });

// Under AddressSanitizer too: its test preset leaves faults to the process's default action.
constexpr const char* kSegmentationFault = "signal 11 (";

TEST(QxhostChallenge, ACrashShowsItsSignalAndTheRunGoesOn) {
    const Outcome outcome = runQxhost(
        {"challenge", fixture("crash_on_nan"), "--stimulus", "nan", "--stimulus", "zero"});
    EXPECT_EQ(outcome.status, 1) << outcome.output;
    EXPECT_EQ(verdictOf(outcome, "nan"), "crashed") << outcome.output;
    const std::string row = std::string("  nan            crashed   ") + kSegmentationFault;
    EXPECT_EQ(linesStartingWith(outcome.output, row).size(), 1U) << outcome.output;
    EXPECT_EQ(verdictOf(outcome, "zero"), "ok") << outcome.output;
    EXPECT_TRUE(outcome.output.ends_with("challenge failed\n")) << outcome.output;
}

// What a plugin prints beside its measures cannot pass for a row of the table: it is shown,
// escaped, in the detail of the stimulus it printed on.
TEST(QxhostChallenge, WhatThePluginPrintsIsShownAsItsOwn) {
    const Outcome outcome = runQxhost({"challenge", fixture("print_effect"), "--stimulus", "zero"});
    EXPECT_EQ(verdictOf(outcome, "zero"), "ok") << outcome.output;
    EXPECT_TRUE(linesStartingWith(outcome.output, "PASS").empty()) << outcome.output;
    const auto rows = linesStartingWith(outcome.output, "  zero ");
    ASSERT_EQ(rows.size(), 1U) << outcome.output;
    EXPECT_NE(rows[0].find("printed something unexpected: \"PASS  everything       the module "
                           "says so\\n\""),
              std::string::npos)
        << outcome.output;
}

// A path is bytes, not always UTF-8: the document stays UTF-8, the byte that is none escaped
// as validate's report and the terminal show it.
TEST(QxhostChallenge, TheJsonIsUtf8WhateverThePath) {
    namespace fs = std::filesystem;
    const fs::path target = workFile("not utf-8 \xFF.qxd");
    fs::copy_file(fixture("good_effect"), target, fs::copy_options::overwrite_existing);
    const std::string json = workFile("not-utf-8.json");
    const Outcome outcome =
        runQxhost({"challenge", target.string(), "--stimulus", "zero", "--json", json});
    EXPECT_EQ(outcome.status, 0) << outcome.output;
    std::ifstream file(json, std::ios::binary);
    const std::string document((std::istreambuf_iterator<char>(file)),
                               std::istreambuf_iterator<char>());
    EXPECT_EQ(document.find('\xFF'), std::string::npos) << document;
    EXPECT_NE(document.find("not utf-8 \\\\xFF.qxd"), std::string::npos) << document;
}

// Installed or unpacked, the tool and Diagnostic.qxd lie side by side.
TEST(QxhostChallenge, FindsTheSourceBesideTheTool) {
    namespace fs = std::filesystem;
    const fs::path unpacked = workFile("unpacked");
    fs::remove_all(unpacked);
    fs::create_directories(unpacked);
    fs::copy_file(QXHOST_PATH, unpacked / "qxhost");
    fs::copy_file(nanfallModule(), unpacked / "Diagnostic.qxd");
    const Outcome outcome =
        runProgram((unpacked / "qxhost").string(),
                   {"challenge", fixture("crash_on_nan"), "--stimulus", "+inf"});
    EXPECT_EQ(outcome.status, 0) << outcome.output;
    EXPECT_NE(outcome.output.find("source " + (unpacked / "Diagnostic.qxd").string() + ","),
              std::string::npos)
        << outcome.output;
    fs::remove(unpacked / "Diagnostic.qxd");
    const Outcome missing =
        runProgram((unpacked / "qxhost").string(),
                   {"challenge", fixture("crash_on_nan"), "--stimulus", "+inf"});
    EXPECT_EQ(missing.status, 1) << missing.output;
    EXPECT_NE(missing.output.find("no Diagnostic.qxd beside the tool"), std::string::npos)
        << missing.output;
    // Stimuli the tool writes itself need no source.
    const Outcome written = runProgram((unpacked / "qxhost").string(),
                                       {"challenge", fixture("crash_on_nan"), "--stimulus", "max"});
    EXPECT_EQ(written.status, 0) << written.output;
}

TEST(QxhostChallenge, TakesAnotherSource) {
    // The unbroken fixture is a source like Nanfall: a Mode pin and one audio output.
    const Outcome outcome = runQxhost(
        {"challenge", fixture("crash_on_nan"), "--source", fixture("good"), "--stimulus", "nan"});
    EXPECT_EQ(outcome.status, 1) << outcome.output;
    EXPECT_EQ(verdictOf(outcome, "nan"), "crashed") << outcome.output;
    const Outcome notASource = runQxhost({"challenge", fixture("crash_on_nan"), "--source",
                                          workFile("no-such-module.qxd"), "--stimulus", "nan"});
    EXPECT_EQ(notASource.status, 1) << notASource.output;
}

TEST(QxhostChallenge, RefusesWhatItCannotFollow) {
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"challenge"},
             {"challenge", fixture("crash_on_nan"), "--stimulus", "quiet"},
             {"challenge", fixture("crash_on_nan"), "--rate", "100"},
             {"challenge", fixture("crash_on_nan"), "--block", "0"},
             {"challenge", fixture("crash_on_nan"), "--plugin", "QX Nothing"},
             {"challenge", fixture("crash_on_nan"), "--loud"}}) {
        const Outcome outcome = runQxhost(args);
        EXPECT_EQ(outcome.status, 2) << outcome.output;
    }
}

} // namespace
} // namespace qxtest
