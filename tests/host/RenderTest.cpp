// qxhost render: a 32-bit float WAV file that holds the plugin's special values bit for bit,
// also while the plugin sleeps, and that other audio tools read.

#include "QxhostProcess.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

namespace qxtest {
namespace {

// Every sample is expected to have the same bit pattern, and frames is seconds times rate: 0.1 s
// at 48000 makes 4800. Seconds and rate are texts because they go onto the command line as they
// stand.
struct RenderCase {
    const char* mode;
    const char* seconds;
    const char* rate;
    std::int64_t frames;
    std::uint32_t pattern;
};

class QxhostRender : public ::testing::TestWithParam<RenderCase> {};

// Returns bit patterns instead of floats, because NaN is not equal even to itself and could not be
// compared as a number.
std::vector<std::uint32_t> readWithLibsndfile(const std::string& path, SF_INFO& info) {
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (file == nullptr) {
        ADD_FAILURE() << "libsndfile cannot read " << path << ": " << sf_strerror(nullptr);
        return {};
    }
    std::vector<float> samples(static_cast<std::size_t>(info.frames * info.channels));
    EXPECT_EQ(sf_readf_float(file, samples.data(), info.frames), info.frames);
    sf_close(file);
    std::vector<std::uint32_t> patterns(samples.size());
    std::memcpy(patterns.data(), samples.data(), samples.size() * sizeof(float));
    return patterns;
}

// The samples straight from the file's data chunk, past any reader's conversions.
std::vector<std::uint32_t> readDataChunk(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)),
                                  std::istreambuf_iterator<char>());
    // A RIFF file starts with 12 bytes, then come chunks with a four-byte name and a four-byte
    // size each. The walk skips the chunks before "data".
    constexpr std::size_t kRiffHeader = 12;
    constexpr std::size_t kChunkHeader = 8;
    std::size_t at = kRiffHeader;
    while (at + kChunkHeader <= bytes.size()) {
        std::uint32_t size = 0;
        std::memcpy(&size, bytes.data() + at + 4, sizeof size);
        if (std::memcmp(bytes.data() + at, "data", 4) == 0) {
            // A size that claims more than the file holds is cut to the bytes present, so the copy
            // stays inside the buffer and the sample count shows what is missing.
            const std::size_t available =
                std::min<std::size_t>(size, bytes.size() - at - kChunkHeader);
            std::vector<std::uint32_t> patterns(available / sizeof(std::uint32_t));
            std::memcpy(patterns.data(), bytes.data() + at + kChunkHeader,
                        patterns.size() * sizeof(std::uint32_t));
            return patterns;
        }
        // Chunks are padded to an even length that their size does not count: a size of 5 takes up
        // 6 bytes after the header.
        at += kChunkHeader + size + (size & 1U);
    }
    ADD_FAILURE() << path << " has no data chunk";
    return {};
}

// The plugin asks to sleep after its first block; the held value fills the rest of the file.
TEST_P(QxhostRender, WritesEverySampleBitForBit) {
    const RenderCase& c = GetParam();
    // The mode is not part of the name, so each case needs its own pair of rate and seconds; two
    // cases with the same pair would share a file.
    const std::string path = workFile(std::string("render-") + c.rate + "-" + c.seconds + ".wav");
    const Outcome render =
        runQxhost({"render", nanfallModule(), "--set", std::string("Mode=") + c.mode, "--seconds",
                   c.seconds, "--rate", c.rate, "-o", path});
    ASSERT_EQ(render.status, 0) << render.output;

    // libsndfile wants the structure zeroed before a file is opened for reading.
    SF_INFO info{};
    const auto samples = readWithLibsndfile(path, info);
    EXPECT_EQ(info.format, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    EXPECT_EQ(info.channels, 1);
    EXPECT_EQ(std::to_string(info.samplerate), c.rate);
    EXPECT_EQ(info.frames, c.frames);
    const auto raw = readDataChunk(path);
    EXPECT_EQ(raw.size(), static_cast<std::size_t>(c.frames));
    // Differences are counted and reported once per reader, since a wrong value could otherwise
    // give thousands of failures. Comparing both readings also separates a wrong file from a
    // conversion in the library.
    for (const auto* read : {&samples, &raw}) {
        std::size_t wrong = 0;
        for (const std::uint32_t pattern : *read) {
            wrong += pattern != c.pattern ? 1 : 0;
        }
        EXPECT_EQ(wrong, 0U) << "samples differing from 0x" << std::hex << c.pattern;
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, QxhostRender,
                         ::testing::Values(RenderCase{"+inf", "0.1", "48000", 4800, 0x7F800000},
                                           RenderCase{"NaN", "0.5", "44100", 22050, 0x7FC00000},
                                           RenderCase{"-inf", "0.01", "44100", 441, 0xFF800000},
                                           RenderCase{"zero", "1", "8000", 8000, 0x00000000}));

// The output changes within each block; once the plugin sleeps, the file goes on with the
// last sample it wrote.
TEST(QxhostRenderFile, HoldsTheLastSampleWrittenWhileThePluginSleeps) {
    constexpr std::uint32_t kPlusInf = 0x7F800000;
    constexpr std::uint32_t kOne = 0x3F800000;
    const std::string path = workFile("render-held.wav");
    const Outcome render =
        runQxhost({"render", fixture("last_sample_differs"), "--set", "Mode=+inf", "--block", "64",
                   "--countdown", "100", "--seconds", "0.01", "--rate", "20000", "-o", path});
    ASSERT_EQ(render.status, 0) << render.output;
    // Blocks of 64 from a countdown of 100: samples 0-63 and 64-99 written, the last of each
    // 1.0; asleep from sample 100.
    std::vector<std::uint32_t> expected(200, kOne);
    // The 200 frames are 0.01 s at 20000. They start out as 1.0, and infinity then goes over 0-62
    // and 64-98, which leaves 63 and 99 as the last samples of their blocks. The second block has
    // only 36 samples to write, 100 less 64. From 100 on the held 1.0 stays.
    std::fill(expected.begin(), expected.begin() + 63, kPlusInf);
    std::fill(expected.begin() + 64, expected.begin() + 99, kPlusInf);
    EXPECT_EQ(readDataChunk(path), expected);
}

TEST(QxhostRenderFile, SoxReadsIt) {
    const std::string path = workFile("render-sox.wav");
    const Outcome render = runQxhost(
        {"render", nanfallModule(), "--set", "Mode=+inf", "--seconds", "0.25", "-o", path});
    ASSERT_EQ(render.status, 0) << render.output;
    // With -n sox writes no audio file, and stat prints its figures to standard error, which
    // runProgram collects together with standard output.
    const Outcome stat = runProgram("sox", {path, "-n", "stat"});
    EXPECT_EQ(stat.status, 0) << stat.output;
    EXPECT_NE(stat.output.find("Samples read:"), std::string::npos) << stat.output;
    // No --rate is given, so 0.25 s making 12000 samples also pins the default rate at 48000.
    EXPECT_NE(stat.output.find("12000"), std::string::npos) << stat.output;
}

// Status 2 answers a missing --seconds, a missing -o and a negative length alike.
TEST(QxhostRenderFile, WantsSecondsAndAFile) {
    EXPECT_EQ(
        runQxhost({"render", nanfallModule(), "--set", "Mode=+inf", "-o", workFile("never.wav")})
            .status,
        2);
    EXPECT_EQ(runQxhost({"render", nanfallModule(), "--seconds", "1"}).status, 2);
    EXPECT_EQ(runQxhost({"render", nanfallModule(), "--seconds", "-1", "-o", workFile("never.wav")})
                  .status,
              2);
}

} // namespace
} // namespace qxtest
