// qxhost validate: passes modules that keep the contract and fails each broken fixture on
// exactly the check for the rule it breaks.

#include "QxhostProcess.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <ostream>
#include <set>
#include <sstream>

namespace qxtest {
namespace {

// The check names on the lines that start with verdict ("PASS", "FAIL", ...).
std::set<std::string> checksWith(const std::string& output, const std::string& verdict) {
    std::set<std::string> names;
    for (const std::string& line : linesStartingWith(output, verdict + "  ")) {
        std::istringstream words(line.substr(verdict.size()));
        std::string name;
        words >> name;
        names.insert(name);
    }
    return names;
}

std::set<std::string> listedChecks() {
    const Outcome list = runQxhost({"list-checks"});
    EXPECT_EQ(list.status, 0) << list.output;
    std::set<std::string> names;
    std::istringstream lines(list.output);
    for (std::string line; std::getline(lines, line);) {
        names.insert(line.substr(0, line.find(' ')));
    }
    return names;
}

// Checks this build of the tool cannot make (a sanitizer owns the heap, say): their SKIP says
// so, and they are left out of what a run is expected to show.
std::set<std::string> unavailableHere(const std::string& output) {
    std::set<std::string> names;
    for (const std::string& line : linesStartingWith(output, "SKIP  ")) {
        if (line.find("in this build") != std::string::npos) {
            std::istringstream words(line.substr(4));
            std::string name;
            words >> name;
            names.insert(name);
        }
    }
    return names;
}

void expectAllPass(const std::string& module) {
    const Outcome validate = runQxhost({"validate", module});
    EXPECT_EQ(validate.status, 0) << validate.output;
    EXPECT_TRUE(checksWith(validate.output, "FAIL").empty()) << validate.output;
    const std::set<std::string> unavailable = unavailableHere(validate.output);
    EXPECT_EQ(checksWith(validate.output, "SKIP"), unavailable) << validate.output;
    std::set<std::string> ran = checksWith(validate.output, "PASS");
    ran.merge(checksWith(validate.output, "NOTE"));
    std::set<std::string> expected = listedChecks();
    for (const std::string& name : unavailable) {
        expected.erase(name);
    }
    EXPECT_EQ(ran, expected) << validate.output;
    const std::string summary = std::to_string(expected.size()) + " passed, 0 failed\n";
    EXPECT_TRUE(validate.output.ends_with(summary)) << validate.output;
    // A plugin within its real-time budget, however slow now and then, has no work cut.
    EXPECT_EQ(validate.output.find("of work, since"), std::string::npos) << validate.output;
}

// The README's table of checks names every check list-checks lists, in its order.
TEST(QxhostValidate, TheReadmeTableNamesEveryCheckInOrder) {
    std::ifstream readme(std::string(QX_FIXTURE_SOURCE_DIR) + "/../../README.md");
    ASSERT_TRUE(readme) << "no README";
    std::vector<std::string> tabled;
    bool inTable = false;
    for (std::string line; std::getline(readme, line);) {
        if (line == "| Check | Fails when |") {
            inTable = true;
        } else if (inTable && !line.starts_with("|")) {
            break;
        } else if (inTable && line.starts_with("| `")) {
            tabled.push_back(line.substr(3, line.find('`', 3) - 3));
        }
    }
    const Outcome list = runQxhost({"list-checks"});
    std::vector<std::string> listed;
    std::istringstream lines(list.output);
    for (std::string line; std::getline(lines, line);) {
        listed.push_back(line.substr(0, line.find(' ')));
    }
    EXPECT_EQ(tabled, listed);
}

TEST(QxhostValidate, PassesTheDiagnosticModule) {
    expectAllPass(nanfallModule());
}

TEST(QxhostValidate, PassesTheUnbrokenFixture) {
    expectAllPass(fixture("good"));
}

TEST(QxhostValidate, PassesTheUnbrokenEffect) {
    expectAllPass(fixture("good_effect"));
}

// Announcing its output in its first process call, not on the start event itself, tells the
// host as much in time; an effect with no audio output has nothing to announce.
TEST(QxhostValidate, PassesEffectsThatAnnounceInTheirFirstCallOrHaveNoOutput) {
    expectAllPass(fixture("announce_first_call"));
    expectAllPass(fixture("no_output"));
}

// Every call the blocking fixtures make in process, made at creation, prepare and destruction
// instead, where they are allowed.
TEST(QxhostValidate, PassesBlockingCallsOutsideProcess) {
    expectAllPass(fixture("blocking_outside_process"));
}

// Effects written as real plugins are, correctly: no check may raise a false alarm on them.
class QxhostValidateWellBehaved : public ::testing::TestWithParam<const char*> {};

TEST_P(QxhostValidateWellBehaved, PassesEveryCheck) {
    expectAllPass(fixture(std::string("shape_") + GetParam()));
}

INSTANTIATE_TEST_SUITE_P(EveryShape, QxhostValidateWellBehaved,
                         ::testing::Values("guarded_filter", "delay", "restore_flush",
                                           "block_normaliser", "slow_first_block", "ranged_filter",
                                           "scratch_in_pieces", "delay_at_rate", "sleep_and_wake",
                                           "prewarped_guarded", "resonator_rings", "costly_fold",
                                           "delay_filled", "delay_resized", "fade_wide_counter"));

// Modules just inside a rule whose other side a broken fixture shows (EveryBrokenRule): a build
// text that fills the capacity but for its terminator, a host reference taken and given back in
// every block, a plugin that holds no host interface at all because it never calls the host (it
// has no audio output, which it would have to announce).
class QxhostValidateJustInside : public ::testing::TestWithParam<const char*> {};

TEST_P(QxhostValidateJustInside, PassesEveryCheck) {
    expectAllPass(fixture(GetParam()));
}

INSTANTIATE_TEST_SUITE_P(EveryEdge, QxhostValidateJustInside,
                         ::testing::Values("build_text_fills_capacity", "balanced_reference",
                                           "no_host_reference"));

// Too slow for real time: every block, or now and then but again and again. Only the soak is
// run: every other check of processing would take as long over its thousands of blocks.
struct SlowCase {
    const char* fixture;
    const char* reason;
};

class QxhostValidateSlow : public ::testing::TestWithParam<SlowCase> {};

TEST_P(QxhostValidateSlow, FailsTheSoak) {
    const Outcome validate =
        runQxhost({"validate", fixture(GetParam().fixture), "--filter", "time-soak"});
    EXPECT_EQ(validate.status, 1) << validate.output;
    const auto failed = linesStartingWith(validate.output, "FAIL  time-soak");
    ASSERT_EQ(failed.size(), 1U) << validate.output;
    EXPECT_NE(failed[0].find(GetParam().reason), std::string::npos) << failed[0];
}

INSTANTIATE_TEST_SUITE_P(
    EverySlowShape, QxhostValidateSlow,
    ::testing::Values(SlowCase{"shape_slow_block", "the median block is over the real-time "
                                                   "budget: "},
                      SlowCase{"shape_slow_now_and_then",
                               "blocks far over the real-time budget again and again, in two "
                               "soaks: "},
                      // Fast at their ordinary values; too slow at one label, or one bound.
                      SlowCase{"shape_slow_fold",
                               "with \"Character\" = 2 (\"Fold\") the median block is over the "
                               "real-time budget of 1333.3 us, in two soaks: with \"Character\" = "
                               "2 (\"Fold\"): median "},
                      SlowCase{"shape_slow_top_steps",
                               "with \"Steps\" = 7 the median block is over the real-time budget "
                               "of 1333.3 us, in two soaks: with \"Steps\" = 7: median "}),
    [](const auto& param) { return std::string(param.param.fixture); });

// A plugin confirmed over its budget by time-soak, which runs first of processing: the checks
// after it cut their work short, judge on what ran or are not judged, and time-soak's failure
// stays the only one, as it was when each check ran its full length.
TEST(QxhostValidate, APluginOverItsBudgetHasTheLaterChecksCutShort) {
    // Slow in every block, and slow only with one pin's setting, which the later checks' random
    // values meet now and then.
    for (const auto& [module, soakSays] :
         {std::pair{"shape_slow_block", "; again in a second soak: "},
          std::pair{"shape_slow_fold", " the median block is over the real-time budget of "}}) {
        const Outcome validate = runQxhost({"validate", fixture(module)});
        EXPECT_EQ(validate.status, 1) << validate.output;
        EXPECT_EQ(checksWith(validate.output, "FAIL"), std::set<std::string>{"time-soak"})
            << validate.output;
        const auto soak = linesStartingWith(validate.output, "FAIL  time-soak");
        ASSERT_EQ(soak.size(), 1U) << validate.output;
        EXPECT_NE(soak[0].find(soakSays), std::string::npos) << soak[0];
        const std::string cut = "cut short after 0.15 s of work, since time-soak found the "
                                "median block ";
        const std::set<std::string> unavailable = unavailableHere(validate.output);
        for (const std::string judged :
             {"process-bounds", "owned-memory", "output-finite", "rates"}) {
            if (unavailable.contains(judged)) {
                continue;
            }
            const auto line = linesStartingWith(validate.output, "PASS  " + judged);
            ASSERT_EQ(line.size(), 1U) << validate.output;
            EXPECT_NE(line[0].find(cut), std::string::npos) << line[0];
            EXPECT_NE(line[0].find(": judged on the work done"), std::string::npos) << line[0];
        }
        for (const std::string& line : linesStartingWith(validate.output, "SKIP  ")) {
            if (line.find("in this build") == std::string::npos) {
                EXPECT_NE(line.find("not judged: " + cut), std::string::npos) << line;
            }
        }
    }
}

// One slow block is shown, not failed: a noisy machine could have made it.
TEST(QxhostValidate, ASingleSlowBlockIsShownNotFailed) {
    const Outcome validate =
        runQxhost({"validate", fixture("shape_slow_first_block"), "--filter", "time-soak"});
    EXPECT_EQ(validate.status, 0) << validate.output;
    const auto passed = linesStartingWith(validate.output, "PASS  time-soak");
    ASSERT_EQ(passed.size(), 1U) << validate.output;
    // The 60 ms block shown as the worst.
    const std::size_t worst = passed[0].find("worst ");
    ASSERT_NE(worst, std::string::npos) << passed[0];
    EXPECT_GE(std::stod(passed[0].substr(worst + 6)), 60000.0) << passed[0];
}

// Work done a block at a time is no fault: the cut is a note, and causality is still judged.
TEST(QxhostValidate, ACutDependentPluginGetsANoteForTheCut) {
    const Outcome validate =
        runQxhost({"validate", fixture("shape_block_normaliser"), "--filter", "sample-accuracy"});
    EXPECT_EQ(validate.status, 0) << validate.output;
    EXPECT_EQ(linesStartingWith(validate.output,
                                "NOTE  sample-accuracy   \"QX Fixture\" gives other output when "
                                "its input is cut into other blocks")
                  .size(),
              1U)
        << validate.output;
}

struct BrokenCase {
    const char* fixture;
    const char* check;
    const char* reason;
    // Checks that cannot be made without what the broken rule denies them; the rest pass.
    std::set<std::string> skipped = {};
    // Checks of other rules the same fault breaks too.
    std::set<std::string> alsoFailed = {};
};

void PrintTo(const BrokenCase& c, std::ostream* out) {
    *out << c.fixture;
}

// Everything after the file's own checks needs the factory and the description.
std::set<std::string> needTheFactory() {
    return {"factory-identity",
            "build-info",
            "create",
            "unknown-ids",
            "pins",
            "plugin-identity",
            "plugin-lifetime",
            "process-bounds",
            "owned-memory",
            "host-calls",
            "process-alloc",
            "realtime-calls",
            "output-written",
            "output-held",
            "outputs-announced",
            "input-untouched",
            "output-finite",
            "fp-environment",
            "control-values",
            "output-settles",
            "sample-accuracy",
            "time-soak",
            "long-life",
            "rates",
            "wakes",
            "defaults"};
}

class QxhostValidateBroken : public ::testing::TestWithParam<BrokenCase> {};

TEST_P(QxhostValidateBroken, FailsExactlyTheMatchingCheck) {
    const BrokenCase& c = GetParam();
    const Outcome validate = runQxhost({"validate", fixture(c.fixture)});
    std::set<std::string> skipped = c.skipped;
    skipped.merge(unavailableHere(validate.output));
    if (skipped.contains(c.check)) {
        GTEST_SKIP() << c.check << " cannot be made in this build";
    }
    EXPECT_EQ(validate.status, 1) << validate.output;
    std::set<std::string> failed = c.alsoFailed;
    failed.insert(c.check);
    EXPECT_EQ(checksWith(validate.output, "FAIL"), failed) << validate.output;
    EXPECT_EQ(checksWith(validate.output, "SKIP"), skipped) << validate.output;
    const auto failLine = linesStartingWith(validate.output, std::string("FAIL  ") + c.check);
    ASSERT_EQ(failLine.size(), 1U) << validate.output;
    EXPECT_NE(failLine[0].find(c.reason), std::string::npos) << failLine[0];
    const std::string repeat = "      repeat: qxhost validate " + fixture(c.fixture) +
                               " --filter " + c.check + " --seed 1";
    EXPECT_EQ(linesStartingWith(validate.output, repeat).size(), 1U) << validate.output;
    const std::string summary =
        std::to_string(listedChecks().size() - failed.size() - skipped.size()) + " passed, " +
        std::to_string(failed.size()) + " failed\n";
    EXPECT_TRUE(validate.output.ends_with(summary)) << validate.output;
}

INSTANTIATE_TEST_SUITE_P(
    EveryBrokenRule, QxhostValidateBroken,
    ::testing::Values(
        BrokenCase{"no_factory", "export", "MP_GetFactory answered -1 without a factory",
                   needTheFactory()},
        BrokenCase{"slow_load", "load-time", "more than 100.0 ms"},
        BrokenCase{"unparsable", "description", "does not parse", needTheFactory()},
        BrokenCase{"no_labels", "description", "enum pin \"Mode\" lists no labels"},
        BrokenCase{"unnamed_pin", "description", "has a pin 1 without a name"},
        BrokenCase{"listed_twice", "description", "plugin \"QX Fixture\" is listed twice"},
        BrokenCase{"factory_near_miss", "factory-identity",
                   "queryInterface({91C3D2EE-C701-4F35-91A6-094DC7E05977}) answers ResultOk"},
        // One bit off kIidUnknown, in a byte other than the last.
        BrokenCase{"unknown_near_miss", "plugin-identity",
                   "view answers {00000000-0000-C000-8000-000000000046}"},
        BrokenCase{"build_text_past_capacity", "build-info",
                   "with capacity 0, reportBuildInfo writes unit 0"},
        // 256 units in a capacity of 256: one unit past the room for a terminator.
        BrokenCase{"build_text_unterminated", "build-info",
                   "the build text has no terminator within 256 units"},
        BrokenCase{"no_bare_creation", "create",
                   "instantiateBare(\"QX Fixture\", 0) answers ResultUnavailable"},
        // A refusal must also clear the slot: a host may take what it holds for a plugin.
        BrokenCase{"refusal_leaves_slot", "unknown-ids",
                   "\"QX Fixturex\" at sub-type 0 answers ResultUnavailable and leaves the slot "
                   "unwritten"},
        BrokenCase{"lookalike_trailing_garbage", "unknown-ids",
                   "\"QX Fixturex\" at sub-type 0 answers ResultOk"},
        BrokenCase{"lookalike_trailing_space", "unknown-ids",
                   "\"QX Fixture \" at sub-type 0 answers ResultOk"},
        BrokenCase{"lookalike_empty", "unknown-ids", "\"\" at sub-type 0 answers ResultOk"},
        BrokenCase{"lookalike_letter_case", "unknown-ids",
                   "\"qx fIXTURE\" at sub-type 0 answers ResultOk"},
        BrokenCase{"lookalike_prefix", "unknown-ids", "\"\" at sub-type 0 answers ResultOk"},
        BrokenCase{"lookalike_any_sub_type", "unknown-ids",
                   "\"QX Fixture\" at sub-type 1 answers ResultOk"},
        BrokenCase{"lookalike_negative_sub_type", "unknown-ids",
                   "\"QX Fixture\" at sub-type -1 answers ResultOk"},
        // Over-release during processing (hostile row 10) and calls racing in from a thread of
        // the module's own, recorded without a data race (row 9).
        BrokenCase{"over_release", "host-calls", "released more often than taken"},
        // One release more than taken is enough: the count reaches 0 in the first block.
        BrokenCase{"over_release_once", "host-calls",
                   "release() -> 0: released more often than taken: 0 reference(s) left while "
                   "the plugin still holds the interface, in block 0"},
        BrokenCase{"change_events", "host-calls",
                   "process changed the event list the host handed it"},
        BrokenCase{"race_host_from_thread", "host-calls",
                   "the host may be called only on the thread calling the plugin"},
        BrokenCase{"extra_pin", "pins", "pin 2 (Missing)"},
        BrokenCase{"accept_pin_past_last", "pins", "setBuffer accepts pin 2, which"},
        // A described pin refused with each answer that is not ResultOk.
        BrokenCase{"set_buffer_unavailable", "pins",
                   "the description lists pin 0 (Mode), but setBuffer answers ResultUnavailable"},
        BrokenCase{"set_buffer_fail", "pins",
                   "the description lists pin 0 (Mode), but setBuffer answers ResultFail"},
        BrokenCase{"set_buffer_positive", "pins",
                   "the description lists pin 0 (Mode), but setBuffer answers an unknown result"},
        BrokenCase{"answer_com_identity", "plugin-identity", "the COM identity"},
        BrokenCase{"identity_per_view", "plugin-identity",
                   "queryInterface(kIidUnknown) through the kIidLegacyInitialization view gives "
                   "another pointer"},
        BrokenCase{"count_per_view", "plugin-identity",
                   "addRef, addRef, release, release through two views answer"},
        BrokenCase{"release_host_twice", "plugin-lifetime", "released the host services 2 times"},
        BrokenCase{"leak_host", "plugin-lifetime", "still holds 1 reference(s)"},
        BrokenCase{"release_aux_twice", "plugin-lifetime",
                   "released the host's auxiliary interface more often than it took it"},
        // The fault itself is the finding, not a stray sample seen afterwards.
        BrokenCase{"write_past_block", "process-bounds",
                   "written, a fault at the no-access page after the buffer"},
        BrokenCase{"read_past_block", "process-bounds",
                   "read, a fault at the no-access page after the buffer"},
        // Seen by the pattern around the block, before a run with the buffer against the
        // leading no-access page.
        BrokenCase{"write_before_block", "process-bounds",
                   "Output: sample -1 written, outside the block of"},
        // Its process waits for the module's thread to make the call.
        BrokenCase{"call_host_from_thread",
                   "host-calls",
                   "requestSleep() [on another thread]",
                   {},
                   {"realtime-calls"}},
        BrokenCase{"host_call_at_block_end", "host-calls",
                   "at position 272, outside the block of 272,"},
        BrokenCase{"host_call_before_block", "host-calls", "at position -1, outside the block"},
        BrokenCase{"host_call_input_streaming", "host-calls",
                   "pin 0 Mode, 0): for a pin that is no audio output"},
        BrokenCase{"host_call_streaming_flag", "host-calls",
                   "with a streaming flag other than 0 and 1"},
        BrokenCase{"host_call_negative_flag", "host-calls",
                   "with a streaming flag other than 0 and 1"},
        BrokenCase{"host_call_reserved", "host-calls", "the reserved seventh operation was called"},
        BrokenCase{"host_call_null_countdown", "host-calls", "without a place for the count"},
        BrokenCase{"host_call_input_value", "host-calls",
                   "pin 0 Mode, 4 bytes): for a pin that is no control output"},
        BrokenCase{"allocate_in_process", "process-alloc", "heap allocation"},
        // Writing each piece of a block from sample 0 also puts a value's effect before it.
        BrokenCase{"ignore_block_position",
                   "output-written",
                   "left unwritten while the output streams",
                   {},
                   {"sample-accuracy"}},
        BrokenCase{"forget_output", "output-written",
                   "sample 0 left unwritten while the output streams"},
        BrokenCase{"write_input", "input-untouched", "process writes into an input buffer"},
        // The good effect telling the host nothing of its output, and the stereo one of its
        // second output only.
        BrokenCase{"never_announce", "outputs-announced",
                   "Output (pin 1): the host was told nothing of its streaming in block 0 of \"QX "
                   "Fixture\" (272 samples, 2 events, input seeded noise at -6 dBFS), which "
                   "carries the start event"},
        BrokenCase{"announce_one_output", "outputs-announced",
                   "Output 2 (pin 3): the host was told nothing of its streaming in block 0"},
        // An output that does not stream, changing at the end of each block; the value the host
        // holds from it then also reaches samples before a value change.
        BrokenCase{"last_sample_differs",
                   "output-held",
                   "Output: sample 271 is 0x3F800000 1 after 0x00000000 +0 while the output does "
                   "not stream, in block 0",
                   {},
                   {"sample-accuracy"}},
        // A filter that says its output does not stream once its input stops, while it goes
        // on ringing out into it.
        BrokenCase{"shape_quiet_still_rings", "output-held",
                   "while the output does not stream, in block 25 of \"QX Fixture\" (7 samples, 2 "
                   "events, input seeded noise at -6 dBFS, stopped at block 24 with the notice)"},
        BrokenCase{"nan_effect", "output-finite",
                   "non-finite output, from a plugin outside the category \"Diagnostic\""},
        // Effects of real shapes, each with a fault only one level or kind of input shows,
        // named in the failure.
        BrokenCase{"shape_shaper_above_half", "output-finite",
                   "input full-scale noise, peaks of 1)"},
        BrokenCase{"shape_normalise_silence", "output-finite", "input exact +0)"},
        BrokenCase{"shape_guard_subnormal", "output-finite",
                   "input exact +0, flush-to-zero and denormals-are-zero set by the host)"},
        BrokenCase{"shape_clip_input", "input-untouched",
                   "changed from 0xBFDBA3A0 -1.71593094 to 0xBF800000 -1, in block 0 of \"QX "
                   "Fixture\" (173 samples, 5 events, input over-range noise, peaks of 4)"},
        // What a plugin leaves of the floating-point control state, bit by bit.
        BrokenCase{"shape_leave_flush", "fp-environment",
                   "process leaves flush-to-zero set, denormals-are-zero set, in block 0"},
        BrokenCase{"shape_leave_rounding", "fp-environment",
                   "process leaves SSE rounding toward zero (was to nearest), x87 rounding toward "
                   "zero (was to nearest), in block 0"},
        // Extreme control values: one that poisons the state for good, one that indexes far
        // outside a table.
        BrokenCase{"shape_gain_unclamped", "control-values",
                   "with \"Gain\" = NaN at a block start, the output is still non-finite 12032 "
                   "samples after the value was set back to 0.5"},
        BrokenCase{"shape_steps_magnitude", "control-values",
                   "with \"Steps\" = -2147483648 at a block start, in the block it was given: a "
                   "memory fault at"},
        // An assertion its author thought could never fail: the most negative Steps ends the
        // process, a crash that no memory fault explains, and the failure still names the value.
        BrokenCase{"shape_abort_on_steps", "control-values",
                   "crashed: signal 6 (Aborted), with \"Steps\" = -2147483648 at a block start, "
                   "in the block it was given"},
        // A value inside the range the description declares must give finite output.
        BrokenCase{"shape_divide_by_gain", "control-values",
                   "with \"Gain\" = 0 at a block start, inside the range 0 to 4 the description "
                   "gives, the output is not finite"},
        // A value inside the declared range, held: a feedback over one grows past the largest
        // float only after a third of a second.
        BrokenCase{"shape_resonator_grows", "control-values",
                   "with \"Feedback\" = 1 at a block start, inside the range 0 to 1 the "
                   "description gives, the output is not finite in the block "},
        // Value changes taken at the wrong sample: before their offset, or after the block.
        BrokenCase{"shape_values_at_block_start", "sample-accuracy",
                   "\"Gain\" = 0.25 at sample 1500 (28 samples into a block of 64) changes the "
                   "output already at sample 1472, before it"},
        BrokenCase{"shape_values_after_block", "sample-accuracy",
                   "\"Gain\" = 0.25 at sample 1500 gives other output given in mid-block than at "
                   "a block start, from sample 1536"},
        // A delay line overrun by one sample, and one read a sample before its start: each
        // faults against the no-access page on its side.
        BrokenCase{"shape_delay_overrun", "owned-memory",
                   "a write to byte 19200 of a block of 19200 bytes the module allocated, past "
                   "its end, in block"},
        BrokenCase{"shape_delay_underrun", "owned-memory",
                   "a read of byte -4 of a block of 19200 bytes the module allocated, before its "
                   "start, in block 0"},
        // What a life of seconds shows: state kept in one static for every instance, and
        // buffers kept from the first setBuffer on.
        BrokenCase{"shape_shared_state", "long-life",
                   "run interleaved with a second instance fed other noise, the output differs "
                   "from the same instance run alone from sample 512: the instances share state"},
        // A fade-in whose 32-bit count of samples times 1000 turns negative after 2^31 / 1000
        // samples, which only the long run reaches.
        BrokenCase{"shape_fade_narrow_counter", "long-life",
                   "\"QX Fixture\": run long on steady noise: non-finite output in the block from "
                   "sample 2146304 at 192000 Hz in blocks of 4096"},
        BrokenCase{"shape_keeps_buffers", "long-life",
                   "with new buffers every 37 blocks and the old ones taken back, in block 37, "
                   "Input: sample 0 read of a buffer of 512 samples the host had taken back"},
        // A block longer than the plugin's scratch buffer, as only the rates check gives it.
        BrokenCase{"shape_scratch_once", "rates",
                   "\"QX Fixture\" at 44100 Hz in blocks of 4096 (the longest block announced): "
                   "Output: sample 1024 left unwritten while the output streams in the block from "
                   "sample 0"},
        // A bound of a declared range that is only wrong at another rate: 24 kHz is above
        // Nyquist at 44.1 kHz.
        BrokenCase{"shape_prewarped_lowpass", "rates",
                   "\"QX Fixture\" with \"Cutoff\" = 24000, a bound of the range 20 to 24000 Hz "
                   "the description gives, at 44100 Hz in blocks of 64: non-finite output in the "
                   "block from sample "},
        // An effect that sleeps on silence and stays asleep when its input returns.
        BrokenCase{"shape_sleep_forever", "wakes",
                   "\"QX Fixture\" (its input stopped at sample 2048, the plugin slept) streams "
                   "again at sample 2368 with the notice: asked to sleep again with its input "
                   "streaming, and was not called from sample 2432"},
        // A default stated in the description that the code does not start from.
        BrokenCase{"shape_misstated_default", "defaults",
                   "\"QX Fixture\": \"Gain\": the description's default is 2, but the code starts "
                   "elsewhere: with no value sent the output differs from that with 2 sent, from "
                   "sample 0"},
        // A filter whose state decays into subnormal numbers and stays there.
        BrokenCase{"shape_decay_to_subnormal", "output-settles",
                   "after 48128 samples of silence, the output of \"QX Fixture\" is still "
                   "subnormal: Output: sample 0 is 0x0000000C"}),
    [](const auto& param) { return std::string(param.param.fixture); });

// The same overrun with the line from an aligned allocation: placed against a no-access page
// as calloc's is. Alone, since what the stray write hits in the plain heap (another instance's
// line, say) shows in other checks too, as the heap happens to be laid out.
TEST(QxhostValidate, OwnedMemoryPlacesAnAlignedBlockToo) {
    const Outcome validate =
        runQxhost({"validate", fixture("shape_delay_overrun_aligned"), "--filter", "owned-memory"});
    if (unavailableHere(validate.output).contains("owned-memory")) {
        GTEST_SKIP() << "heap blocks cannot be placed in this build";
    }
    EXPECT_EQ(validate.status, 1) << validate.output;
    EXPECT_EQ(linesStartingWith(validate.output,
                                "FAIL  owned-memory      a write to byte 19200 of a block of 19200 "
                                "bytes the module allocated, past its end, in block")
                  .size(),
              1U)
        << validate.output;
}

// Heap lines overrun only at other rates, each block against a no-access page where the tool
// can place one (from creation and in prepare): a line long enough at 96 kHz, overrun at
// 192 kHz; and a line sized again at each rate whose position is kept when, after a quarter of
// a second at 192 kHz, the rate falls to 44.1 kHz and the line shrinks.
TEST(QxhostValidate, RatesNamesTheRateAndBlockALineIsOverrunAt) {
    for (const auto& [module, failure] : {
             std::pair{"shape_delay_for_96k",
                       "\"QX Fixture\" at 192000 Hz in blocks of 1 (the longest block announced): "
                       "a memory fault at byte 19200 of a block of 19200 bytes the module "
                       "allocated, past its end in the block from sample 4800"},
             std::pair{"shape_delay_keeps_position",
                       "\"QX Fixture\" fallen from 192000 Hz to 44100 Hz through prepare after "
                       "60288 samples at the higher rate, in blocks of 4096: a memory fault at"},
         }) {
        const Outcome validate = runQxhost({"validate", fixture(module)});
        if (unavailableHere(validate.output).contains("owned-memory")) {
            GTEST_SKIP() << "heap blocks cannot be placed in this build";
        }
        EXPECT_EQ(validate.status, 1) << validate.output;
        EXPECT_EQ(checksWith(validate.output, "FAIL"), std::set<std::string>{"rates"})
            << validate.output;
        EXPECT_EQ(
            linesStartingWith(validate.output, std::string("FAIL  rates             ") + failure)
                .size(),
            1U)
            << validate.output;
    }
}

// Heap memory read before it was written: a delay line from malloc never filled, whatever the
// heap held plays, which a NaN fill makes non-finite; a fade-in counted by a member creation
// leaves out differs with what the heap held, finite either way. Alone, since what the plain
// heap happens to hold shows in other checks only by chance (output-finite, long-life).
TEST(QxhostValidate, OwnedMemoryFailsMemoryReadBeforeItIsWritten) {
    for (const auto& [module, failure] : {
             std::pair{"shape_delay_unfilled",
                       "its output is non-finite from Output: sample 0 of block 0 of \"QX "
                       "Fixture\""},
             std::pair{"shape_fade_unset", "its output differs from that with zeros there (the "
                                           "same twice), from block 0 of \"QX Fixture\""},
         }) {
        const Outcome validate =
            runQxhost({"validate", fixture(module), "--filter", "owned-memory"});
        if (unavailableHere(validate.output).contains("owned-memory")) {
            GTEST_SKIP() << "heap blocks cannot be placed in this build";
        }
        EXPECT_EQ(validate.status, 1) << validate.output;
        EXPECT_EQ(linesStartingWith(validate.output,
                                    std::string("FAIL  owned-memory      reads heap memory it "
                                                "never wrote: with the heap blocks it takes "
                                                "without asking for zeros holding 0x7FFFFFFF "
                                                "quiet NaN with payload, ") +
                                        failure)
                      .size(),
                  1U)
            << validate.output;
    }
}

// An effect that sleeps on a stopped input and wakes on the notice passes, and so does one
// that never sleeps; each says which it did.
TEST(QxhostValidate, WakesPassesAnEffectThatSleepsAndOneThatNeverDoes) {
    for (const auto& [module, did] : {std::pair{fixture("shape_sleep_and_wake"), "slept"},
                                      std::pair{fixture("good_effect"), "stayed awake"}}) {
        const Outcome validate = runQxhost({"validate", module, "--filter", "wakes"});
        EXPECT_EQ(validate.status, 0) << validate.output;
        EXPECT_EQ(linesStartingWith(validate.output, std::string("PASS  wakes             "
                                                                 "\"QX Fixture\" ") +
                                                         did + " on silent input from sample 2048")
                      .size(),
                  1U)
            << validate.output;
    }
}

// Every way of taking memory from the heap is counted.
class QxhostValidateAllocation : public ::testing::TestWithParam<const char*> {};

TEST_P(QxhostValidateAllocation, FailsTheAllocationCheck) {
    const Outcome validate = runQxhost(
        {"validate", fixture(std::string("allocate_with_") + GetParam()), "--filter", "alloc"});
    EXPECT_EQ(validate.status, 1) << validate.output;
    EXPECT_EQ(
        linesStartingWith(validate.output, "FAIL  process-alloc     240 heap allocation(s)").size(),
        1U)
        << validate.output;
}

INSTANTIATE_TEST_SUITE_P(EveryAllocator, QxhostValidateAllocation,
                         ::testing::Values("calloc", "realloc", "aligned_alloc", "posix_memalign",
                                           "new", "new_array", "new_nothrow", "new_array_nothrow",
                                           "new_aligned", "new_array_aligned",
                                           "new_aligned_nothrow", "new_array_aligned_nothrow"));

// Every kind of call a real-time thread must not make is seen, and named.
struct BlockingCase {
    const char* kind;
    const char* function;
};

class QxhostValidateBlocking : public ::testing::TestWithParam<BlockingCase> {};

TEST_P(QxhostValidateBlocking, FailsTheRealtimeCheck) {
    const Outcome validate =
        runQxhost({"validate", fixture(std::string("blocking_") + GetParam().kind), "--filter",
                   "realtime-calls"});
    EXPECT_EQ(validate.status, 1) << validate.output;
    const auto failed = linesStartingWith(validate.output, "FAIL  realtime-calls");
    ASSERT_EQ(failed.size(), 1U) << validate.output;
    EXPECT_NE(failed[0].find(std::string("the first: ") + GetParam().function +
                             ", in block 0 of \"QX Fixture\""),
              std::string::npos)
        << failed[0];
}

// The fortified kinds are the same calls built with _FORTIFY_SOURCE, which replaces them by the
// C library's checking forms.
INSTANTIATE_TEST_SUITE_P(
    EveryKind, QxhostValidateBlocking,
    ::testing::Values(
        BlockingCase{"lock", "pthread_mutex_lock"}, BlockingCase{"wait", "pthread_cond_timedwait"},
        BlockingCase{"sleep", "nanosleep"}, BlockingCase{"file", "fopen"},
        BlockingCase{"thread", "pthread_create"}, BlockingCase{"printf", "printf"},
        BlockingCase{"fprintf", "fprintf"}, BlockingCase{"fputc", "fputc"},
        BlockingCase{"fgets", "fgets"}, BlockingCase{"fread", "fread"},
        BlockingCase{"read", "read"}, BlockingCase{"poll", "poll"},
        BlockingCase{"sleep_for", "nanosleep"}, BlockingCase{"wait_for", "pthread_cond_clockwait"},
        BlockingCase{"printf_fortified", "__printf_chk"},
        BlockingCase{"fprintf_fortified", "__fprintf_chk"},
        BlockingCase{"fgets_fortified", "__fgets_chk"},
        BlockingCase{"fread_fortified", "__fread_chk"},
        BlockingCase{"read_fortified", "__read_chk"}, BlockingCase{"poll_fortified", "__poll_chk"}),
    [](const auto& param) { return std::string(param.param.kind); });

// Seen through the canary around the block rather than a fault: with buffers that leave room
// after the block, the stray sample is named.
TEST(QxhostValidate, NamesTheSampleWrittenPastTheBlock) {
    bool named = false;
    for (const char* seed : {"1", "2", "3", "4", "5", "6", "7", "8"}) {
        const Outcome validate = runQxhost({"validate", fixture("write_past_block"), "--filter",
                                            "process-bounds", "--seed", seed});
        EXPECT_EQ(validate.status, 1) << validate.output;
        named = named || validate.output.find("written, outside the block") != std::string::npos;
    }
    EXPECT_TRUE(named) << "no seed showed the stray write by name";
}

// With these seeds the runs' random longest blocks alone would all leave slack before the
// no-access page; every run still has blocks that end right at it.
TEST(QxhostValidate, EverySeedReachesTheNoAccessPage) {
    for (const char* seed : {"3", "9", "40", "48"}) {
        const Outcome validate = runQxhost(
            {"validate", fixture("read_past_block"), "--filter", "process-bounds", "--seed", seed});
        EXPECT_EQ(validate.status, 1) << validate.output;
        EXPECT_NE(validate.output.find("read, a fault at the no-access page after the buffer"),
                  std::string::npos)
            << validate.output;
    }
}

TEST(QxhostValidate, AHangIsThatChecksFailureAtTheTimeLimit) {
    const auto start = std::chrono::steady_clock::now();
    const Outcome validate = runQxhost(
        {"validate", fixture("hang_in_process"), "--filter", "process-bounds", "--timeout", "1"});
    const auto took = std::chrono::steady_clock::now() - start;
    // The limit given, not the default of 20 s.
    EXPECT_GE(took, std::chrono::seconds(1));
    EXPECT_LT(took, std::chrono::seconds(10));
    EXPECT_EQ(validate.status, 1) << validate.output;
    EXPECT_EQ(linesStartingWith(validate.output, "FAIL  process-bounds    hung").size(), 1U)
        << validate.output;
    EXPECT_TRUE(validate.output.ends_with("0 passed, 1 failed\n")) << validate.output;
}

TEST(QxhostValidate, ACrashIsThatChecksFailureAndTheDescriptionNeedsNoLoading) {
    const Outcome validate = runQxhost({"validate", fixture("abort_on_load")});
    EXPECT_EQ(validate.status, 1) << validate.output;
    EXPECT_EQ(checksWith(validate.output, "PASS"), std::set<std::string>{"description"})
        << validate.output;
    EXPECT_EQ(
        linesStartingWith(validate.output, "FAIL  export            crashed: signal 6").size(), 1U)
        << validate.output;
}

TEST(QxhostValidate, NonFiniteOutputIsANoteUnlessStrict) {
    const Outcome lenient = runQxhost({"validate", nanfallModule(), "--filter", "output-finite"});
    EXPECT_EQ(lenient.status, 0) << lenient.output;
    EXPECT_EQ(checksWith(lenient.output, "NOTE"), std::set<std::string>{"output-finite"})
        << lenient.output;
    EXPECT_NE(lenient.output.find("0x7FC00000 quiet NaN"), std::string::npos) << lenient.output;
    const Outcome strict =
        runQxhost({"validate", nanfallModule(), "--filter", "output-finite", "--strict-finite"});
    EXPECT_EQ(strict.status, 1) << strict.output;
    EXPECT_EQ(checksWith(strict.output, "FAIL"), std::set<std::string>{"output-finite"})
        << strict.output;
}

TEST(QxhostValidate, FilterOnlyFailedAndSeedShapeTheReport) {
    const Outcome filtered = runQxhost({"validate", nanfallModule(), "--filter", "identity"});
    EXPECT_EQ(checksWith(filtered.output, "PASS"),
              (std::set<std::string>{"factory-identity", "plugin-identity"}))
        << filtered.output;
    EXPECT_TRUE(filtered.output.ends_with("2 passed, 0 failed\n")) << filtered.output;

    const Outcome quiet = runQxhost({"validate", fixture("extra_pin"), "--only-failed"});
    EXPECT_TRUE(checksWith(quiet.output, "PASS").empty()) << quiet.output;
    EXPECT_EQ(checksWith(quiet.output, "FAIL"), std::set<std::string>{"pins"}) << quiet.output;

    const std::vector<std::string> seeded = {
        "validate", fixture("allocate_in_process"), "--filter", "process-alloc", "--seed", "42"};
    const Outcome first = runQxhost(seeded);
    EXPECT_NE(first.output.find("seed 42"), std::string::npos) << first.output;
    EXPECT_EQ(first.output, runQxhost(seeded).output);

    EXPECT_EQ(runQxhost({"validate", nanfallModule(), "--filter", "no-such-check"}).status, 2);
}

// The words of a repeat line, from the command on.
std::vector<std::string> repeatedCommand(const std::string& line) {
    std::istringstream words(line);
    std::vector<std::string> args;
    for (std::string word; words >> word;) {
        args.push_back(word);
    }
    return args.size() > 2 ? std::vector<std::string>(args.begin() + 2, args.end())
                           : std::vector<std::string>{};
}

// The line printed under a failure runs that check alone and fails it the same way.
TEST(QxhostValidate, TheRepeatLineRepeatsTheFailure) {
    const Outcome whole = runQxhost({"validate", fixture("shape_clip_input"), "--seed", "7"});
    const auto repeat = linesStartingWith(whole.output, "      repeat: qxhost validate ");
    ASSERT_EQ(repeat.size(), 1U) << whole.output;
    const std::vector<std::string> args = repeatedCommand(repeat[0]);
    ASSERT_FALSE(args.empty());
    const Outcome again = runQxhost(args);
    EXPECT_EQ(again.status, 1) << again.output;
    const auto failed = linesStartingWith(whole.output, "FAIL  input-untouched");
    ASSERT_EQ(failed.size(), 1U) << whole.output;
    EXPECT_EQ(linesStartingWith(again.output, "FAIL  "), failed) << again.output;
}

// A slow setting of the soak and a bound that fails at another rate are cases of their own:
// the repeat line tries that case alone and fails again; a case the plugin does not have is
// skipped.
TEST(QxhostValidate, TheRepeatLineOfASettingOrABoundTriesItAlone) {
    struct Case {
        const char* fixture;
        const char* check;
        const char* repeatCase;
        const char* againFailure; // how the case alone fails
    };
    const Case cases[] = {
        // Alone, the one setting's blocks are all the soak's.
        {"shape_slow_fold", "time-soak", "5",
         "FAIL  time-soak         the median block is over the real-time budget: "},
        {"shape_prewarped_lowpass", "rates", "2:1",
         "FAIL  rates             \"QX Fixture\" with \"Cutoff\" = 24000, a bound of the range 20 "
         "to 24000 Hz the description gives, at 44100 Hz in blocks of 64: non-finite output"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fixture);
        const Outcome whole = runQxhost({"validate", fixture(c.fixture), "--filter", c.check});
        const auto repeat = linesStartingWith(whole.output, "      repeat: qxhost validate ");
        ASSERT_EQ(repeat.size(), 1U) << whole.output;
        EXPECT_TRUE(repeat[0].ends_with(std::string(" --case ") + c.repeatCase)) << repeat[0];
        const std::vector<std::string> args = repeatedCommand(repeat[0]);
        ASSERT_FALSE(args.empty());
        const Outcome again = runQxhost(args);
        EXPECT_EQ(again.status, 1) << again.output;
        EXPECT_EQ(linesStartingWith(again.output, c.againFailure).size(), 1U) << again.output;
        EXPECT_EQ(linesStartingWith(again.output, "      repeat: "),
                  std::vector<std::string>{repeat[0]})
            << again.output;
        const Outcome unknown =
            runQxhost({"validate", fixture(c.fixture), "--filter", c.check, "--case", "99"});
        EXPECT_EQ(unknown.status, 0) << unknown.output;
        EXPECT_EQ(linesStartingWith(unknown.output, std::string("SKIP  ") + c.check).size(), 1U)
            << unknown.output;
    }
}

// A hang or a crash leaves the check's process no result of its own to hand back: the failure
// still names the value and the step it met, and the repeat line tries that case alone.
TEST(QxhostValidate, AHangOrCrashOnOneControlValueNamesTheValue) {
    struct Case {
        const char* fixture;
        const char* failure;
        const char* repeatCase;
    };
    const Case cases[] = {
        {"shape_spin_on_infinite_gain",
         "FAIL  control-values    hung: no result within 2000 ms, with \"Gain\" = +inf at a block "
         "start, in the block it was given",
         "2:13:start"},
        {"shape_abort_on_steps",
         "FAIL  control-values    crashed: signal 6 (Aborted), with \"Steps\" = -2147483648 at a "
         "block start, in the block it was given",
         "3:4:start"},
        // A value far beyond an enum's labels.
        {"hang_on_huge_mode",
         "FAIL  control-values    hung: no result within 2000 ms, with \"Mode\" = 2147483647 (no "
         "label) at a block start, in the block it was given",
         "0:7:start"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fixture);
        const Outcome validate = runQxhost(
            {"validate", fixture(c.fixture), "--filter", "control-values", "--timeout", "2"});
        EXPECT_EQ(validate.status, 1) << validate.output;
        const auto failed = linesStartingWith(validate.output, "FAIL  ");
        ASSERT_EQ(failed.size(), 1U) << validate.output;
        EXPECT_EQ(failed[0], c.failure) << validate.output;
        const auto repeat = linesStartingWith(validate.output, "      repeat: ");
        ASSERT_EQ(repeat.size(), 1U) << validate.output;
        EXPECT_EQ(repeat[0], "      repeat: qxhost validate " + fixture(c.fixture) +
                                 " --filter control-values --seed 1 --case " + c.repeatCase);
        std::vector<std::string> again = repeatedCommand(repeat[0]);
        again.insert(again.end(), {"--timeout", "2"});
        const Outcome alone = runQxhost(again);
        EXPECT_EQ(alone.status, 1) << alone.output;
        EXPECT_EQ(linesStartingWith(alone.output, "FAIL  "), failed) << alone.output;
    }
}

// A case of its own runs alone: one trial, and a case the check does not have is refused.
TEST(QxhostValidate, ACaseRunsAloneAndAnUnknownOneIsSkipped) {
    const Outcome one = runQxhost({"validate", fixture("shape_abort_on_steps"), "--filter",
                                   "control-values", "--case", "3:5:mid"});
    EXPECT_EQ(one.status, 0) << one.output;
    EXPECT_EQ(linesStartingWith(one.output, "PASS  control-values    1 trials").size(), 1U)
        << one.output;
    const Outcome unknown = runQxhost({"validate", fixture("shape_abort_on_steps"), "--filter",
                                       "control-values", "--case", "3:99:mid"});
    EXPECT_EQ(unknown.status, 0) << unknown.output;
    EXPECT_EQ(
        linesStartingWith(unknown.output, "SKIP  control-values    no case \"3:99:mid\"").size(),
        1U)
        << unknown.output;
}

// Each check's figures stand in the document by name, beside the text that shows them, which
// says the same.
TEST(QxhostValidate, JsonGivesEachChecksFiguresByName) {
    const std::string path = workFile("validate-figures.json");
    std::remove(path.c_str());
    const Outcome validate = runQxhost({"validate", fixture("good_effect"), "--json", path});
    EXPECT_EQ(validate.status, 0) << validate.output;
    const std::string script = R"(
import json, re, sys
report = json.load(open(sys.argv[1], encoding="utf-8"))
[plugin] = report["plugins"]
results = {r["check"]: r for r in report["module"]["results"] + plugin["results"]}
for name, result in results.items():
    assert set(result) == {"check", "verdict", "detail", "figures"}, result
    assert all(isinstance(v, (int, float)) for v in result["figures"].values()), result
soak = results["time-soak"]
shown = re.match(r"(\d+) blocks of (\d+) samples against a budget of ([\d.]+) us at 48 kHz: "
                 r"median ([\d.]+) us, worst ([\d.]+) us \(block (\d+)\), right after value "
                 r"changes median ([\d.]+) us, (\d+) block\(s\) over", soak["detail"])
assert shown, soak["detail"]
names = ["blocks", "block_samples", "budget_us", "median_us", "worst_us", "worst_block",
         "median_after_changes_us", "far_over_blocks"]
slowest = re.search(r"; the slowest of (\d+) settings with .*: median ([\d.]+) us over \d+ "
                    r"blocks$", soak["detail"])
assert slowest, soak["detail"]
figures = soak["figures"]
assert sorted(figures) == sorted(names + ["settings", "slowest_setting_median_us"]), figures
for name, text in zip(names + ["settings", "slowest_setting_median_us"],
                      shown.groups() + slowest.groups()):
    # The text rounds to a tenth; the document keeps six digits.
    assert abs(figures[name] - float(text)) <= 0.051 + 1e-5 * float(text), (name, figures, text)
assert figures["median_us"] <= figures["worst_us"], figures
trials = re.match(r"(\d+) trials", results["control-values"]["detail"]).group(1)
assert results["control-values"]["figures"] == {"trials": int(trials)}, results["control-values"]
assert results["process-bounds"]["figures"]["blocks"] > 0, results["process-bounds"]
life = re.match(r"(\d+) blocks of (\d+) samples", results["long-life"]["detail"])
assert (results["long-life"]["figures"]["blocks"],
        results["long-life"]["figures"]["block_samples"]) == tuple(map(int, life.groups()))
print("json ok")
)";
    const Outcome parsed = runProgram("python3", {"-c", script, path});
    EXPECT_EQ(parsed.status, 0) << parsed.output;
    EXPECT_NE(parsed.output.find("json ok"), std::string::npos) << parsed.output;
}

// What CI reads: every check's verdict for the plugin, in a document Python's json accepts.
TEST(QxhostValidate, JsonHoldsEveryVerdict) {
    const std::string path = workFile("validate-write-input.json");
    std::remove(path.c_str());
    const Outcome validate = runQxhost({"validate", fixture("write_input"), "--json", path});
    EXPECT_EQ(validate.status, 1) << validate.output;
    const std::string script = R"(
import json, sys
report = json.load(open(sys.argv[1], encoding="utf-8"))
assert report["target"] == sys.argv[2], report["target"]
module = {r["check"]: r["verdict"] for r in report["module"]["results"]}
[plugin] = report["plugins"]
assert plugin["id"] == "QX Fixture", plugin["id"]
verdicts = {r["check"]: r["verdict"] for r in plugin["results"]}
# Checks this build cannot make are skipped, and say so.
unavailable = [r["check"] for r in plugin["results"]
               if r["verdict"] == "skipped" and "in this build" in r["detail"]]
assert (report["passed"], report["failed"]) == (int(sys.argv[3]) - 1 - len(unavailable), 1), report
assert len(module) + len(verdicts) == int(sys.argv[3]), (module, verdicts)
assert set(module.values()) == {"passed"}, module
assert verdicts.pop("input-untouched") == "failed", verdicts
for name in unavailable:
    verdicts.pop(name)
assert set(verdicts.values()) == {"passed"}, verdicts
failed = [r for r in plugin["results"] if r["check"] == "input-untouched"][0]
assert "writes into an input buffer" in failed["detail"], failed
print("json ok")
)";
    const Outcome parsed = runProgram("python3", {"-c", script, path, fixture("write_input"),
                                                  std::to_string(listedChecks().size())});
    EXPECT_EQ(parsed.status, 0) << parsed.output;
    EXPECT_NE(parsed.output.find("json ok"), std::string::npos) << parsed.output;
}

// A module's words reach the document as text: quotes and backslashes escaped, control
// characters and what is not UTF-8 shown as escapes, nothing that ends the string early.
TEST(QxhostValidate, JsonKeepsAModulesWordsAsText) {
    const std::string path = workFile("validate-hostile.json");
    std::remove(path.c_str());
    const Outcome validate = runQxhost(
        {"validate", fixture("hostile_build_text"), "--filter", "build-info", "--json", path});
    EXPECT_EQ(validate.status, 0) << validate.output;
    const std::string script = R"(
import json, sys
raw = open(sys.argv[1], "rb").read()
assert b"\x1b" not in raw, raw
report = json.loads(raw.decode("utf-8"))
[result] = report["module"]["results"]
assert (result["check"], result["verdict"]) == ("build-info", "passed"), result
detail = result["detail"]
assert 'say "fixture" \\ here' in detail, detail
assert "\n" not in detail and "\x1b" not in detail and " end" in detail, detail
print("json ok")
)";
    const Outcome parsed = runProgram("python3", {"-c", script, path});
    EXPECT_EQ(parsed.status, 0) << parsed.output;
    EXPECT_NE(parsed.output.find("json ok"), std::string::npos) << parsed.output;
}

TEST(QxhostValidate, TraceShowsTheHostCalls) {
    const Outcome traced =
        runQxhost({"validate", nanfallModule(), "--filter", "host-calls", "--trace"});
    EXPECT_EQ(traced.status, 0) << traced.output;
    EXPECT_NE(traced.output.find("-> host.fillSleepCountdown(&countdown)"), std::string::npos)
        << traced.output.substr(0, 2000);
}

} // namespace
} // namespace qxtest
