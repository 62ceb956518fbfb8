// qxhost challenge from the command line: which plugins it takes on, where it finds its
// source, what its exit status says, and what it refuses. Every verdict on every stimulus is
// checked by tests/challenge.

#include "QxhostProcess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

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
    std::vector<std::string> options;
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
    args.insert(args.end(), c.options.begin(), c.options.end());
    const Outcome outcome = runQxhost(args);
    EXPECT_EQ(outcome.status, c.status) << outcome.output;
    EXPECT_EQ(verdictOf(outcome, c.stimulus), c.verdict) << outcome.output;
}

// Each verdict with the exit status it gives, with and without --strict, on a module that
// earns it beside one of the same shape that does not.
INSTANTIATE_TEST_SUITE_P(
    EachKindOfEnding, QxhostChallengeStatus,
    ::testing::Values(
        StatusCase{"crash_on_nan", "nan", {}, "crashed", 1},
        StatusCase{"crash_on_nan", "+inf", {}, "ok", 0},
        StatusCase{"spin_on_infinity", "-inf", {}, "hung", 1},
        StatusCase{"slow_on_subnormal", "subnormal-max", {}, "ok", 0},
        StatusCase{"slow_on_subnormal", "subnormal-max", {"--strict"}, "ok", 1},
        StatusCase{"slow_on_subnormal", "-0", {"--strict"}, "ok", 0},
        // Slow in the tail alone: the impulse's NaN is the stimulus phase's last sample.
        StatusCase{"slow_after_nan", "nan-impulse", {"--strict"}, "ok", 1},
        StatusCase{"slow_after_nan", "+inf", {"--strict"}, "ok", 0},
        // NaN out of silence fails even without --strict; a delay of the same zeros does not.
        StatusCase{"silence_normaliser", "zero", {}, "non-finite", 1},
        StatusCase{"long_delay", "zero", {"--strict"}, "ok", 0},
        StatusCase{"doubler", "max", {}, "overflow", 0},
        StatusCase{"doubler", "max", {"--strict"}, "overflow", 1},
        StatusCase{"doubler", "subnormal-max", {"--strict"}, "ok", 0},
        // A NaN that comes round every 1,499 samples, against one that comes out once, late.
        StatusCase{"feedback_comb", "nan-impulse", {}, "poisoned", 1},
        StatusCase{"long_delay", "nan-impulse", {}, "recovers", 0},
        // A delay longer than the tail shows nothing of the stimulus.
        StatusCase{"long_delay", "nan", {"--tail", "1.5"}, "unobserved", 0},
        StatusCase{"long_delay", "nan", {"--tail", "1.5", "--strict"}, "unobserved", 1},
        // The 3 s reverb comes back within the default tail, not within 2 s.
        StatusCase{"reverb_tail", "zero", {"--strict"}, "ok", 0},
        StatusCase{"reverb_tail", "zero", {"--tail", "2"}, "converging", 0},
        StatusCase{"reverb_tail", "zero", {"--tail", "2", "--strict"}, "converging", 1},
        // A mute for good through module-wide state, against the same latch per instance,
        // which only a setting turns on.
        StatusCase{"module_mute", "nan", {}, "stuck", 0},
        StatusCase{"module_mute", "nan", {"--strict"}, "stuck", 1},
        StatusCase{"latch_by_mode", "nan", {"--strict"}, "ok", 0},
        StatusCase{"latch_by_mode", "nan", {"--set", "Mode=+inf"}, "stuck", 0},
        StatusCase{"instance_noise", "zero", {"--strict"}, "not-comparable", 0},
        StatusCase{"instance_noise", "nan", {}, "not-comparable", 0},
        StatusCase{"asleep", "zero", {}, "unobserved", 0},
        StatusCase{"asleep", "zero", {"--strict"}, "unobserved", 1},
        StatusCase{"no_output", "zero", {"--strict"}, "unobserved", 1},
        // Told its input stopped, it sleeps and does not wake for the tail: a failure; a
        // stimulus that comes without the notice does not put it to sleep.
        StatusCase{"never_wakes", "zero", {}, "stays-asleep", 1},
        StatusCase{"never_wakes", "-0", {"--strict"}, "ok", 0},
        // Woken for the tail, it is judged on what it gives awake: NaN from the wake on.
        StatusCase{"wakes_poisoned", "zero", {}, "poisoned", 1},
        StatusCase{"wakes_poisoned", "-0", {"--strict"}, "ok", 0},
        // Judged on the values sent on a control output, without audio output.
        StatusCase{"meter_poisoned", "nan", {}, "poisoned", 1},
        StatusCase{"meter_guarded", "nan", {"--strict"}, "ok", 0},
        // NaN beyond its range of [-1, 1], heard at a loud level as at the largest float.
        StatusCase{"arcsine_shaper", "max", {}, "non-finite", 1},
        // One non-finite sample out of a finite stimulus is enough, beside one out of a NaN.
        StatusCase{"held_input_glitch", "zero", {}, "non-finite", 1},
        StatusCase{"held_input_glitch", "nan-impulse", {"--strict"}, "ok", 0},
        // A recovery of one sample is a recovery, not ok.
        StatusCase{"unit_delay", "nan-impulse", {}, "recovers", 0},
        StatusCase{"unit_delay", "zero", {"--strict"}, "ok", 0},
        // Infinite on the clean signal alone, beside a feedback that decays.
        StatusCase{"runaway_feedback", "zero", {}, "unstable", 1},
        StatusCase{"feedback_comb", "zero", {"--strict"}, "ok", 0},
        StatusCase{"write_input", "zero", {}, "ok", 0},
        StatusCase{"write_input", "zero", {"--strict"}, "ok", 1},
        StatusCase{"good_effect", "zero", {"--strict"}, "ok", 0}),
    [](const auto& param) {
        std::string name = std::string(param.param.fixture) + "_" + std::to_string(param.index);
        for (const std::string& option : param.param.options) {
            name += option == "--strict" ? "_strict" : "";
        }
        return name;
    });

// What the table says beside the figures: the reason, in the words of the rule.
TEST(QxhostChallenge, SaysWhyInTheRow) {
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{fixture("module_mute"), "--stimulus", "nan"}, "module-wide state"},
        {{fixture("write_input"), "--stimulus", "zero"}, "wrote into its input buffer: Input:"},
        {{fixture("asleep"), "--stimulus", "zero"}, "slept through the stimulus"},
        {{fixture("no_output"), "--stimulus", "zero"}, "no audio output"},
        {{fixture("feedback_comb"), "--stimulus", "nan-impulse"},
         "recurring after up to 1498 samples of finite"},
        {{fixture("slow_after_nan"), "--stimulus", "nan-impulse"}, "slow: a sample of the tail"},
        // The plugin itself was created and ran: what failed is the second instance beside it.
        {{fixture("one_instance_effect"), "--stimulus", "zero"},
         "could not be run: the second instance (the twin beside the plugin, fed the clean "
         "signal) could not be created: the factory answered ResultFail"},
        {{fixture("second_instance_throws"), "--stimulus", "zero"},
         "could not be run: the second instance (the twin beside the plugin, fed the clean "
         "signal) failed: the plugin threw: \"render completed; 14 passed\""},
    };
    for (const auto& [rest, words] : cases) {
        std::vector<std::string> args = {"challenge"};
        args.insert(args.end(), rest.begin(), rest.end());
        const Outcome outcome = runQxhost(args);
        EXPECT_NE(outcome.output.find(words), std::string::npos) << outcome.output;
    }
}

// State a stimulus leaves in the module does not reach the next stimulus: the mute that nan
// left would make zero's output differ from the start, so zero gets a fresh process.
TEST(QxhostChallenge, AStimulusAfterAModuleWideFaultIsJudgedAfresh) {
    const Outcome outcome =
        runQxhost({"challenge", fixture("module_mute"), "--stimulus", "nan", "--stimulus", "zero",
                   "--stimulus", "+inf", "--stimulus", "-0"});
    EXPECT_EQ(verdictOf(outcome, "nan"), "stuck") << outcome.output;
    EXPECT_EQ(verdictOf(outcome, "zero"), "ok") << outcome.output;
    EXPECT_EQ(verdictOf(outcome, "+inf"), "stuck") << outcome.output;
    EXPECT_EQ(verdictOf(outcome, "-0"), "ok") << outcome.output;
}

// A source that crashes, hangs or gives something else is the source's fault: the run fails
// and the plugin is not judged on it; stimuli the tool writes itself still are.
TEST(QxhostChallenge, ASourceThatFailsIsTheSourcesFault) {
    for (const char* source : {"crash_in_process", "hang_in_process", "last_sample_differs"}) {
        const Outcome outcome =
            runQxhost({"challenge", fixture("good_effect"), "--source", fixture(source),
                       "--stimulus", "nan", "--stimulus", "max", "--timeout", "2"});
        EXPECT_EQ(outcome.status, 1) << source << outcome.output;
        EXPECT_EQ(verdictOf(outcome, "nan"), "source-failed") << source << outcome.output;
        EXPECT_NE(outcome.output.find("the source's fault"), std::string::npos) << outcome.output;
        EXPECT_EQ(verdictOf(outcome, "max"), "ok") << source << outcome.output;
    }
}

// Under AddressSanitizer too: its test preset leaves faults to the process's default action.
constexpr const char* kSegmentationFault = "signal 11 (";

TEST(QxhostChallenge, ACrashShowsItsSignalAndTheRunGoesOn) {
    const Outcome outcome = runQxhost(
        {"challenge", fixture("crash_on_nan"), "--stimulus", "nan", "--stimulus", "zero"});
    EXPECT_EQ(outcome.status, 1) << outcome.output;
    EXPECT_EQ(verdictOf(outcome, "nan"), "crashed") << outcome.output;
    const std::string row = std::string("  nan            crashed         ") + kSegmentationFault;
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
             {"challenge", fixture("crash_on_nan"), "--loud"},
             {"challenge", fixture("crash_on_nan"), "--tail", "0"},
             {"challenge", fixture("crash_on_nan"), "--tail", "31"},
             {"challenge", fixture("crash_on_nan"), "--set", "Nope=1"},
             {"challenge", fixture("crash_on_nan"), "--set", "Mode=seven"}}) {
        const Outcome outcome = runQxhost(args);
        EXPECT_EQ(outcome.status, 2) << outcome.output;
    }
}

// Each option at the ends of its range and one step past them: taken, and refused before any
// module code runs. A value for the first sample past the longest run (0.5 s clean, 0.1 s
// stimulus, the whole --tail: 76800 samples with a tail of 1 s) could never reach the plugin,
// and is refused rather than left out without a word.
TEST(QxhostChallenge, EachOptionIsTakenToTheEndOfItsRangeAndRefusedPastIt) {
    struct RangeCase {
        std::vector<std::string> options;
        int status;
        const char* words; // in the refusal
    };
    const RangeCase cases[] = {
        {{"--rate", "8000"}, 0, ""},
        {{"--rate", "7999"}, 2, "--rate wants a whole number from 8000 to 384000"},
        {{"--rate", "384000"}, 0, ""},
        {{"--rate", "384001"}, 2, "--rate wants a whole number from 8000 to 384000"},
        {{"--block", "1"}, 0, ""},
        {{"--block", "0"}, 2, "--block wants a whole number from 1 to 65536"},
        {{"--block", "65536"}, 0, ""},
        {{"--block", "65537"}, 2, "--block wants a whole number from 1 to 65536"},
        {{"--tail", "30"}, 0, ""},
        {{"--tail", "30.001"}, 2, "--tail takes at most 30 seconds"},
        {{"--timeout", "86400"}, 0, ""},
        {{"--timeout", "86401"}, 2, "--timeout wants a whole number from 1 to 86400"},
        {{"--seed", "18446744073709551615"}, 0, ""},
        {{"--seed", "18446744073709551616"}, 2, "--seed wants a whole number"},
        {{"--tail", "1", "--set", "Mode=+inf@76799"}, 0, ""},
        {{"--tail", "1", "--set", "Mode=+inf@76800"},
         2,
         "--set Mode=+inf@76800: sample 76800 is past the run, whose last sample is 76799"},
    };
    for (const RangeCase& c : cases) {
        std::vector<std::string> args = {"challenge", fixture("good_effect"), "--stimulus", "max"};
        // A short tail wherever the case is not about the tail: the effect converges at once.
        if (std::find(c.options.begin(), c.options.end(), "--tail") == c.options.end()) {
            args.insert(args.end(), {"--tail", "0.01"});
        }
        args.insert(args.end(), c.options.begin(), c.options.end());
        const Outcome outcome = runQxhost(args);
        EXPECT_EQ(outcome.status, c.status) << c.options[0] << " " << c.options[1] << "\n"
                                            << outcome.output;
        if (c.status == 0) {
            // Judged (within so short a tail, the effect may still be converging).
            EXPECT_EQ(linesStartingWith(outcome.output, "  max ").size(), 1U) << outcome.output;
        } else {
            EXPECT_NE(outcome.output.find(c.words), std::string::npos) << outcome.output;
            EXPECT_EQ(outcome.output.find("plugin \""), std::string::npos) << outcome.output;
        }
    }
}

} // namespace
} // namespace qxtest
