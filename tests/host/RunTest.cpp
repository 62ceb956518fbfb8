// qxhost run: the calls the plugin makes to the host, block by block, and what the output
// holds.

#include "QxhostProcess.h"

#include <gtest/gtest.h>

namespace qxtest {
namespace {

// One value of the plugin's Mode pin and what it must lead to. The value is pasted after "Mode="
// on the command line, so it may be a label or a bare number; samples is the printed form of the
// float, its bits followed by a readable name.
struct ModeCase {
    const char* value;
    const char* samples; // how the first block's output is shown
};

// The suite runs the whole scenario once for each ModeCase in EveryMode below, so the call order
// and sample ranges must be the same in every mode and only the shown value differs.
class QxhostRunModes : public ::testing::TestWithParam<ModeCase> {};

// With the defaults (blocks of 64, countdown 100) the plugin fills one block and 36 samples
// of the next, asks to sleep there, and sleeps through the last two blocks.
TEST_P(QxhostRunModes, ShowsTheWholeLifeOfThePlugin) {
    const ModeCase& mode = GetParam();
    // No block length, countdown or block count is passed, so every number expected below depends
    // on the command's defaults. Changing a default means changing these texts.
    const Outcome run =
        runQxhost({"run", nanfallModule(), "--set", std::string("Mode=") + mode.value});
    ASSERT_EQ(run.status, 0) << run.output;
    const std::string pattern = mode.samples;
    // The match stops after "Mode=" because the host prints label and number, not the text that
    // was typed: a set of 2 is shown as "-inf (2)".
    const std::string expected = "block 0: process(64, start @0, Mode=";
    EXPECT_NE(run.output.find(expected), std::string::npos) << run.output;
    // The texts are joined into one string, so the search also fixes the order of the calls and
    // lets nothing come between them. The pin is announced streaming and then not streaming within
    // the block, which is why the output line says "not streaming" although all 64 samples were
    // written.
    const std::string firstBlock = "  -> host.setPinStreaming(position 0, pin 1 Output, 1)\n"
                                   "  -> host.fillSleepCountdown(&countdown) -> host writes 100\n"
                                   "  -> host.setPinStreaming(position 0, pin 1 Output, 0)\n"
                                   "  Output (not streaming): samples 0-63: " +
                                   pattern + "\n";
    EXPECT_NE(run.output.find(firstBlock), std::string::npos) << run.output;
    // Of the countdown of 100, block 0 used 64, which leaves 36: samples 0-35 are written, 36-63
    // keep what the host put there, and sleep starts at sample 36.
    const std::string secondBlock = "block 1: process(64, no events)\n"
                                    "  -> host.requestSleep()\n"
                                    "  Output (not streaming): samples 0-35: " +
                                    pattern +
                                    ", 36-63: untouched\n"
                                    "  asleep from sample 36: the host holds Output at " +
                                    pattern + " until it wakes the plugin\n";
    EXPECT_NE(run.output.find(secondBlock), std::string::npos) << run.output;
    // Once asleep, the plugin is not called at all, yet the output must still read as the value
    // held from block 1. Blocks 2 and 3 are the last of the default run.
    for (const char* block :
         {"block 2: asleep, process not called\n", "block 3: asleep, process not called\n"}) {
        EXPECT_NE(run.output.find(std::string(block) + "  Output (not streaming): held at " +
                                  pattern + "\n"),
                  std::string::npos)
            << run.output;
    }
    // The plugin's own count must reach 0, and the indented line shows that it gives back its
    // reference to the host during that same call.
    EXPECT_NE(run.output.find("release() -> 0\n  -> host.release() -> 0\n"), std::string::npos)
        << run.output;
}

// The last two cases set numbers instead of labels. 2 is the index of -inf, so it must give the
// same bits as that label; 7 lies beyond the four labels, 0 to 3, and is expected to sound like
// zero.
INSTANTIATE_TEST_SUITE_P(
    EveryMode, QxhostRunModes,
    ::testing::Values(ModeCase{"NaN", "0x7FC00000 quiet NaN"}, ModeCase{"+inf", "0x7F800000 +inf"},
                      ModeCase{"-inf", "0xFF800000 -inf"}, ModeCase{"zero", "0x00000000 +0"},
                      ModeCase{"2", "0xFF800000 -inf"}, ModeCase{"7", "0x00000000 +0"}));

TEST(QxhostRun, ACountdownShorterThanTheBlockEndsItEarly) {
    const Outcome run = runQxhost(
        {"run", nanfallModule(), "--set", "Mode=+inf", "--countdown", "20", "--blocks", "2"});
    ASSERT_EQ(run.status, 0) << run.output;
    // With 20 samples to go in a block of 64, the sleep request falls in block 0 itself: 0-19 are
    // written, 20-63 stay untouched, and block 1 is already slept through.
    EXPECT_NE(run.output.find("  -> host.fillSleepCountdown(&countdown) -> host writes 20\n"
                              "  -> host.setPinStreaming(position 0, pin 1 Output, 0)\n"
                              "  -> host.requestSleep()\n"
                              "  Output (not streaming): samples 0-19: 0x7F800000 +inf, 20-63: "
                              "untouched\n"),
              std::string::npos)
        << run.output;
    EXPECT_NE(run.output.find("block 1: asleep, process not called"), std::string::npos)
        << run.output;
}

// An output that changes within the block: the host holds the last sample written, not the
// first or one of the samples the plugin left alone.
TEST(QxhostRun, HoldsTheLastSampleWrittenOnceThePluginSleeps) {
    const Outcome run = runQxhost({"run", fixture("last_sample_differs"), "--set", "Mode=+inf"});
    ASSERT_EQ(run.status, 0) << run.output;
    // Block 1 again has 36 samples to write, but the fixture's last one, at index 35, is 1 while
    // those before it are +inf. A host that held the first sample would show +inf here, and one
    // that read past the sleep point would show an untouched sample.
    EXPECT_NE(run.output.find("  -> host.requestSleep()\n"
                              "  Output (not streaming): samples 0-34: 0x7F800000 +inf, 35-35: "
                              "0x3F800000 1, 36-63: untouched\n"
                              "  asleep from sample 36: the host holds Output at 0x3F800000 1 "
                              "until it wakes the plugin\n"
                              "block 2: asleep, process not called\n"
                              "  Output (not streaming): held at 0x3F800000 1\n"),
              std::string::npos)
        << run.output;
}

TEST(QxhostRun, ACountdownOfNothingSleepsFromTheFirstSample) {
    const Outcome run = runQxhost({"run", nanfallModule(), "--set", "Mode=+inf", "--countdown", "0",
                                   "--block", "8", "--blocks", "1"});
    ASSERT_EQ(run.status, 0) << run.output;
    // A countdown of 0 leaves no written sample to hold, so the text is matched only up to "holds
    // Output at " and the held value is left open.
    EXPECT_NE(run.output.find("  -> host.requestSleep()\n"
                              "  Output (not streaming): samples 0-7: untouched\n"
                              "  asleep from sample 0: the host holds Output at "),
              std::string::npos)
        << run.output;
}

TEST(QxhostRun, WithoutAStartEventTheOutputIsNeverAnnouncedStreaming) {
    const Outcome run = runQxhost({"run", nanfallModule(), "--set", "Mode=-inf", "--no-start",
                                   "--block", "16", "--blocks", "1"});
    ASSERT_EQ(run.status, 0) << run.output;
    // "Output, 1)" is the end of a setPinStreaming call that turns streaming on, so its absence
    // from the whole output proves that no such call was made. The Mode event still arrives and
    // the samples are still written.
    EXPECT_EQ(run.output.find("Output, 1)"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("block 0: process(16, Mode=-inf (2) @0)"), std::string::npos)
        << run.output;
    EXPECT_NE(run.output.find("samples 0-15: 0xFF800000 -inf"), std::string::npos) << run.output;
}

TEST(QxhostRun, WithoutASetTheFirstBlockCarriesModesFirstLabel) {
    const Outcome run = runQxhost({"run", nanfallModule(), "--blocks", "1"});
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("block 0: process(64, start @0, Mode=NaN (0) @0)\n"),
              std::string::npos)
        << run.output;
    // A --set at sample 0 stands in for the initial value; one later does not.
    const Outcome set = runQxhost({"run", nanfallModule(), "--blocks", "2", "--set", "Mode=2"});
    EXPECT_NE(set.output.find("block 0: process(64, start @0, Mode=-inf (2) @0)\n"),
              std::string::npos)
        << set.output;
    // The position after @ counts from the start of the run, while the block line counts from the
    // start of its block: sample 70 is 70 - 64 = 6 in block 1. Block 0 therefore still gets the
    // initial NaN.
    const Outcome later =
        runQxhost({"run", nanfallModule(), "--blocks", "2", "--set", "Mode=zero@70"});
    EXPECT_NE(later.output.find("block 0: process(64, start @0, Mode=NaN (0) @0)\n"),
              std::string::npos)
        << later.output;
    EXPECT_NE(later.output.find("block 1: process(64, Mode=zero (3) @6)\n"), std::string::npos)
        << later.output;
}

TEST(QxhostRun, WithoutInitialValuesTheStartedPluginWritesNothing) {
    const Outcome run = runQxhost({"run", nanfallModule(), "--blocks", "2", "--no-initial-values"});
    ASSERT_EQ(run.status, 0) << run.output;
    // The start event alone makes the plugin announce streaming. Without a Mode value it writes no
    // sample, asks for no countdown and never sleeps, so the pin is still streaming in block 1.
    EXPECT_NE(run.output.find("  -> host.setPinStreaming(position 0, pin 1 Output, 1)\n"
                              "  Output (streaming): samples 0-63: untouched\n"
                              "block 1: process(64, no events)\n"
                              "  Output (streaming): samples 0-63: untouched\n"),
              std::string::npos)
        << run.output;
}

TEST(QxhostRun, EveryInputControlPinGetsItsDefaultOrZeroFirst) {
    const Outcome run = runQxhost({"run", fixture("pin_values"), "--blocks", "1"});
    ASSERT_EQ(run.status, 0) << run.output;
    // All initial values arrive at sample 0, together with the start event. Pins with labels or
    // whole numbers also show the number in brackets, while Gain shows only its value.
    EXPECT_NE(run.output.find("block 0: process(64, start @0, Mode=zero (3) @0, Gain=0.5 @0, "
                              "Steps=1 (1) @0, Bypass=1 (1) @0)\n"),
              std::string::npos)
        << run.output;
    // With the initial values off, only the two --set events remain, and both fall on sample 0,
    // where they keep the order of the command line: Bypass before Steps. The word "off" is taken
    // as 0.
    const Outcome words = runQxhost({"run", fixture("pin_values"), "--blocks", "1", "--set",
                                     "Bypass=off", "--set", "Steps=8", "--no-initial-values"});
    EXPECT_NE(words.output.find("block 0: process(64, start @0, Bypass=0 (0) @0, Steps=8 (8) @0)"),
              std::string::npos)
        << words.output;
    const Outcome outside = runQxhost({"run", fixture("pin_values"), "--set", "Gain=2.5"});
    EXPECT_EQ(outside.status, 2);
    EXPECT_NE(outside.output.find("\"2.5\" is outside the range of pin \"Gain\", 0 to 2 dB"),
              std::string::npos)
        << outside.output;
}

TEST(QxhostRun, TellsAnAudioInputWhenItsSignalStopsAndStreamsAgain) {
    const Outcome impulse = runQxhost({"run", fixture("good_effect"), "--input", "impulse",
                                       "--block", "8", "--blocks", "3", "--set", "Mode=zero"});
    ASSERT_EQ(impulse.status, 0) << impulse.output;
    EXPECT_NE(impulse.output.find("block 0: process(8, start @0, Mode=zero (3) @0)\n"),
              std::string::npos)
        << impulse.output;
    // The impulse lies in block 0, so the input is reported as not streaming at the start of block
    // 1. The notice comes once, on the change: block 2 has no events.
    EXPECT_NE(impulse.output.find("block 1: process(8, Input not streaming @0)\n"),
              std::string::npos)
        << impulse.output;
    EXPECT_NE(impulse.output.find("block 2: process(8, no events)\n"), std::string::npos)
        << impulse.output;
    const Outcome noise =
        runQxhost({"run", fixture("good_effect"), "--input", "noise", "--blocks", "3"});
    // Noise never stops, so no change is reported. The search text "streaming @" matches only
    // event notices, since the output lines write "(streaming)" or "(not streaming)" without a
    // position.
    EXPECT_EQ(noise.output.find("streaming @"), std::string::npos) << noise.output;
    const Outcome untold = runQxhost({"run", fixture("good_effect"), "--input", "impulse",
                                      "--blocks", "3", "--no-input-notices"});
    EXPECT_EQ(untold.output.find("streaming @"), std::string::npos) << untold.output;
}

TEST(QxhostRun, RefusesValuesAndPinsThePluginDoesNotHave) {
    const Outcome badLabel = runQxhost({"run", nanfallModule(), "--set", "Mode=loud"});
    EXPECT_EQ(badLabel.status, 2);
    EXPECT_NE(badLabel.output.find("labels: NaN, +inf, -inf, zero"), std::string::npos)
        << badLabel.output;
    const Outcome badPin = runQxhost({"run", nanfallModule(), "--set", "Volume=1"});
    EXPECT_EQ(badPin.status, 2);
    EXPECT_NE(badPin.output.find("no pin \"Volume\""), std::string::npos) << badPin.output;
    // Output is a real pin of the plugin, but not one that can be set, so it is refused with the
    // same status 2 as a pin that does not exist.
    const Outcome output = runQxhost({"run", nanfallModule(), "--set", "Output=1"});
    EXPECT_EQ(output.status, 2);
    const Outcome plugin = runQxhost({"run", nanfallModule(), "--plugin", "QX Other"});
    EXPECT_EQ(plugin.status, 2);
    EXPECT_NE(plugin.output.find("no plugin \"QX Other\""), std::string::npos) << plugin.output;
}

} // namespace
} // namespace qxtest
