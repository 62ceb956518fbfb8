// qxhost run and render with audio inputs: a WAV file (mono into every input, channel k into
// input k, a sample rate that is not the run's refused), the tool's own signals, and values
// scheduled at sample positions with --set PIN=VALUE@SAMPLE.

#include "QxhostProcess.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <numbers>
#include <vector>

namespace qxtest {
namespace {

constexpr int kRate = 48000;

// Frames of interleaved samples into a 32-bit float WAV file.
void writeWav(const std::string& path, int rate, int channels, const std::vector<float>& samples) {
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
    const auto frames = static_cast<sf_count_t>(samples.size()) / channels;
    EXPECT_EQ(sf_writef_float(file, samples.data(), frames), frames);
    sf_close(file);
}

std::vector<float> readWav(const std::string& path, SF_INFO& info) {
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (file == nullptr) {
        ADD_FAILURE() << "cannot read " << path << ": " << sf_strerror(nullptr);
        return {};
    }
    std::vector<float> samples(static_cast<std::size_t>(info.frames * info.channels));
    EXPECT_EQ(sf_readf_float(file, samples.data(), info.frames), info.frames);
    sf_close(file);
    return samples;
}

std::uint32_t patternOf(float sample) {
    std::uint32_t pattern = 0;
    std::memcpy(&pattern, &sample, sizeof pattern);
    return pattern;
}

// A ramp that differs at every sample, so that a sample out of place shows.
std::vector<float> ramp(std::size_t count, float step) {
    std::vector<float> samples(count);
    for (std::size_t i = 0; i < count; ++i) {
        samples[i] = step * static_cast<float>(i % 1000) - 0.25F;
    }
    return samples;
}

std::vector<float> render(const std::string& module, std::vector<std::string> extra,
                          const std::string& name, SF_INFO& info) {
    const std::string out = workFile(name);
    std::vector<std::string> args = {"render", module, "-o", out};
    args.insert(args.end(), extra.begin(), extra.end());
    const Outcome rendered = runQxhost(args);
    EXPECT_EQ(rendered.status, 0) << rendered.output;
    return readWav(out, info);
}

// The effect fixtures copy each input to its output, so the render is the file, bit for bit,
// across blocks of a length that does not divide it.
TEST(QxhostInput, AMonoFileFeedsTheInputBitForBit) {
    const std::string in = workFile("input-mono.wav");
    const auto samples = ramp(1500, 0.0005F);
    writeWav(in, kRate, 1, samples);
    SF_INFO info{};
    const auto out =
        render(fixture("good_effect"), {"--input", in, "--seconds", "0.03125", "--block", "100"},
               "input-mono-out.wav", info);
    ASSERT_EQ(out.size(), samples.size());
    for (std::size_t i = 0; i < samples.size(); ++i) {
        ASSERT_EQ(patternOf(out[i]), patternOf(samples[i])) << "sample " << i;
    }
}

TEST(QxhostInput, EachChannelFeedsItsInputAndSilenceFollowsTheFile) {
    const std::string in = workFile("input-stereo.wav");
    std::vector<float> interleaved;
    for (std::size_t i = 0; i < 480; ++i) {
        interleaved.push_back(static_cast<float>(i) / 1000.0F);
        interleaved.push_back(-static_cast<float>(i) / 1000.0F - 0.5F);
    }
    writeWav(in, kRate, 2, interleaved);
    SF_INFO info{};
    const auto out =
        render(fixture("stereo_effect"), {"--input", in, "--seconds", "0.02", "--block", "64"},
               "input-stereo-out.wav", info);
    ASSERT_EQ(info.channels, 2);
    ASSERT_EQ(out.size(), 2U * 960U);
    for (std::size_t i = 0; i < interleaved.size(); ++i) {
        ASSERT_EQ(out[i], interleaved[i]) << "sample " << i / 2 << " of channel " << i % 2;
    }
    for (std::size_t i = interleaved.size(); i < out.size(); ++i) {
        ASSERT_EQ(out[i], 0.0F) << "sample " << i / 2 << " after the end of the file";
    }
    // The same file into a plugin with one input: which channel goes there is not guessed.
    const Outcome refused = runQxhost({"render", fixture("good_effect"), "--input", in, "--seconds",
                                       "0.01", "-o", workFile("never.wav")});
    EXPECT_EQ(refused.status, 1) << refused.output;
    EXPECT_NE(refused.output.find("has 2 channels, the plugin 1 audio input(s)"), std::string::npos)
        << refused.output;
}

// What feeds one input feeds every input: a mono file, the impulse and the tool's signals reach
// the second input as they reach the first (the stereo effect copies input k to output k), and
// the first as they reach a plugin of one input.
TEST(QxhostInput, EverySourceReachesTheSecondInputAsTheFirst) {
    const std::string mono = workFile("input-mono-to-two.wav");
    writeWav(mono, kRate, 1, ramp(480, 0.0005F));
    for (const char* source : {mono.c_str(), "impulse", "sine:1000", "noise"}) {
        SF_INFO info{};
        const std::vector<std::string> options = {"--input", source,    "--seconds",
                                                  "0.01",    "--block", "64"};
        const auto two = render(fixture("stereo_effect"), options, "input-two.wav", info);
        ASSERT_EQ(info.channels, 2) << source;
        const auto one = render(fixture("good_effect"), options, "input-one.wav", info);
        ASSERT_EQ(two.size(), 2 * one.size()) << source;
        for (std::size_t i = 0; i < one.size(); ++i) {
            ASSERT_EQ(patternOf(two[2 * i]), patternOf(one[i])) << source << ": sample " << i;
            ASSERT_EQ(patternOf(two[2 * i + 1]), patternOf(one[i]))
                << source << ": sample " << i << " of the second input";
        }
        if (std::string(source) == "impulse") {
            EXPECT_EQ(two[1], 1.0F) << "the impulse did not reach the second input";
        }
    }
}

TEST(QxhostInput, AFileAtAnotherRateIsRefused) {
    const std::string in = workFile("input-44100.wav");
    writeWav(in, 44100, 1, ramp(441, 0.001F));
    for (const char* command : {"render", "run"}) {
        std::vector<std::string> args = {command, fixture("good_effect"), "--input", in};
        if (std::string(command) == "render") {
            args.insert(args.end(), {"--seconds", "0.01", "-o", workFile("never.wav")});
        }
        const Outcome refused = runQxhost(args);
        EXPECT_EQ(refused.status, 1) << refused.output;
        EXPECT_NE(refused.output.find("is at 44100 Hz, the run at 48000 Hz"), std::string::npos)
            << refused.output;
    }
    const Outcome taken = runQxhost(
        {"run", fixture("good_effect"), "--input", in, "--rate", "44100", "--blocks", "1"});
    EXPECT_EQ(taken.status, 0) << taken.output;
}

TEST(QxhostInput, TheToolsOwnSignals) {
    SF_INFO info{};
    const auto sine = render(fixture("good_effect"), {"--input", "sine:1000", "--seconds", "0.01"},
                             "input-sine.wav", info);
    ASSERT_EQ(sine.size(), 480U);
    for (std::size_t i = 0; i < sine.size(); ++i) {
        const double expected =
            0.5 * std::sin(2.0 * std::numbers::pi * 1000.0 * static_cast<double>(i) / kRate);
        ASSERT_NEAR(sine[i], expected, 1e-6) << "sample " << i;
    }

    const auto impulse = render(fixture("good_effect"), {"--input", "impulse", "--seconds", "0.01"},
                                "input-impulse.wav", info);
    ASSERT_EQ(impulse.size(), 480U);
    EXPECT_EQ(impulse[0], 1.0F);
    for (std::size_t i = 1; i < impulse.size(); ++i) {
        ASSERT_EQ(impulse[i], 0.0F) << "sample " << i;
    }

    const std::vector<std::string> noise = {"--input", "noise", "--seconds", "0.01"};
    auto seeded = noise;
    seeded.insert(seeded.end(), {"--seed", "7"});
    const auto first = render(fixture("good_effect"), noise, "input-noise-1.wav", info);
    const auto again = render(fixture("good_effect"), noise, "input-noise-2.wav", info);
    const auto other = render(fixture("good_effect"), seeded, "input-noise-3.wav", info);
    ASSERT_EQ(first.size(), 480U);
    EXPECT_EQ(first, again);
    EXPECT_NE(first, other);
    float peak = 0.0F;
    for (const float sample : first) {
        peak = std::max(peak, std::fabs(sample));
    }
    EXPECT_GT(peak, 0.25F);
    EXPECT_LE(peak, 0.5F);

    for (const char* bad : {"sine:0", "sine:24000", "sine:x", ""}) {
        EXPECT_EQ(runQxhost({"render", fixture("good_effect"), "--input", bad, "--seconds", "0.01",
                             "-o", workFile("never.wav")})
                      .status,
                  2)
            << bad;
    }
    const Outcome noInput = runQxhost({"run", nanfallModule(), "--input", "noise"});
    EXPECT_EQ(noInput.status, 2) << noInput.output;
    EXPECT_NE(noInput.output.find("has no audio input"), std::string::npos) << noInput.output;
}

// Nanfall's output follows its Mode from the sample the value takes effect at, across blocks
// and while it sleeps between them.
TEST(QxhostSetAt, TheValueTakesEffectAtItsSample) {
    SF_INFO info{};
    const auto out = render(nanfallModule(),
                            {"--set", "Mode=-inf@1000", "--set", "Mode=zero", "--set",
                             "Mode=+inf@700", "--seconds", "0.03", "--block", "512"},
                            "set-at.wav", info);
    ASSERT_EQ(out.size(), 1440U);
    for (std::size_t i = 0; i < out.size(); ++i) {
        const std::uint32_t expected = i < 700 ? 0U : i < 1000 ? 0x7F800000U : 0xFF800000U;
        ASSERT_EQ(patternOf(out[i]), expected) << "sample " << i;
    }

    const Outcome run = runQxhost({"run", nanfallModule(), "--set", "Mode=zero", "--set",
                                   "Mode=+inf@70", "--block", "64", "--blocks", "2"});
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("block 1: process(64, Mode=+inf (1) @6)"), std::string::npos)
        << run.output;

    for (const char* bad : {"Mode=+inf@", "Mode=+inf@-1", "Mode=+inf@x", "Mode=+inf@1440"}) {
        const Outcome refused = runQxhost({"render", nanfallModule(), "--set", bad, "--seconds",
                                           "0.03", "-o", workFile("never.wav")});
        EXPECT_EQ(refused.status, 2) << bad << ": " << refused.output;
    }
}

// The echo example asks for the rate, sleeps once its input has stopped and its repeats have
// died away, and wakes at the block where the input comes back, producing that block.
TEST(QxhostInput, TheEchoSleepsWhenItsInputStopsAndWakesWhereItReturns) {
    const std::size_t block = 480;
    std::vector<float> samples = ramp(block, 0.001F);
    samples.resize(6 * block, 0.0F);
    const std::vector<float> again = ramp(block, 0.001F);
    samples.insert(samples.end(), again.begin(), again.end());
    const std::string in = workFile("echo_gap.wav");
    writeWav(in, kRate, 1, samples);
    const Outcome run = runQxhost({"run", QX_ECHO_MODULE, "--input", in, "--block", "480",
                                   "--blocks", "8", "--set", "Time=0.01", "--set", "Feedback=0"});
    ASSERT_EQ(run.status, 0) << run.output;
    const auto has = [&run](const std::string& text) {
        return run.output.find(text) != std::string::npos;
    };
    EXPECT_TRUE(has("  -> host.timing.getTiming(&timing) -> rate 48000 Hz\n")) << run.output;
    // The input holds its last value from block 2 on (block 1 leaves the ramp's last value);
    // the tail of one delay (480 samples at 48 kHz) after the stop, then the countdown.
    EXPECT_TRUE(has("block 2: process(480, Input not streaming @0)\n"
                    "  -> host.fillSleepCountdown(&countdown) -> host writes 100\n"
                    "  -> host.setPinStreaming(position 479, pin 1 Output, 0)\n"))
        << run.output;
    EXPECT_TRUE(has("block 3: process(480, no events)\n  -> host.requestSleep()\n")) << run.output;
    EXPECT_TRUE(has("block 5: asleep, process not called\n")) << run.output;
    EXPECT_TRUE(has("block 6: process(480, Input streaming @0)\n"
                    "  -> host.setPinStreaming(position 0, pin 1 Output, 1)\n"
                    "  Output (streaming): samples 0-0: "))
        << run.output;
    // Woken, it produces every sample of the block: the input's first at half the mix.
    EXPECT_TRUE(has("block 6: process(480, Input streaming @0)\n"
                    "  -> host.setPinStreaming(position 0, pin 1 Output, 1)\n"
                    "  Output (streaming): samples 0-0: 0xBE000000 -0.125,"))
        << run.output;
    const auto woken = run.output.find("block 6: ");
    const auto next = run.output.find("block 7: ");
    ASSERT_NE(woken, std::string::npos);
    EXPECT_EQ(run.output.substr(woken, next - woken).find("untouched"), std::string::npos)
        << run.output;
}

} // namespace
} // namespace qxtest
