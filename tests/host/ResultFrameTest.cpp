// The frame a check's process hands its result back in: taken only when the channel holds
// exactly one frame, for this run's token, whole and unchanged. Each forgery below is one step
// outside that: a token one off, a length one off with a checksum that matches it, a byte more
// or less, a second frame.

#include "platform/ResultFrame.h"
#include "platform/Platform.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>

namespace {

using qxhost::platform::frameResult;
using qxhost::platform::IsolatedOutcome;
using qxhost::platform::unframeResult;

constexpr std::uint64_t kToken = 0x0123456789ABCDEFULL;
constexpr const char* kPayloadText = "P\n0\nall is well";

std::string payload() {
    return kPayloadText;
}

// A frame built from its parts as a module that knows the layout could forge one: the mark,
// the token, the declared length, the body and an FNV-1a checksum over all of them.
std::string forged(std::uint64_t token, std::uint64_t length, const std::string& body) {
    constexpr std::uint64_t kOffset = 0xCBF29CE484222325ULL;
    constexpr std::uint64_t kPrime = 0x100000001B3ULL;
    constexpr int kWordBytes = 8;
    constexpr int kBitsPerByte = 8;
    auto word = [](std::string& out, std::uint64_t value) {
        for (int i = 0; i < kWordBytes; ++i) {
            out.push_back(static_cast<char>((value >> (kBitsPerByte * i)) & 0xFFU));
        }
    };
    std::string frame = "QXRESULT";
    word(frame, token);
    word(frame, length);
    frame += body;
    std::uint64_t hash = kOffset;
    for (const char c : frame) {
        hash ^= static_cast<unsigned char>(c);
        hash *= kPrime;
    }
    word(frame, hash);
    return frame;
}

TEST(ResultFrame, TheForgeryMatchesTheToolsOwnFrame) {
    // Else the refusals below could be refusals of a broken forgery.
    EXPECT_EQ(forged(kToken, payload().size(), payload()), frameResult(kToken, payload()));
}

struct ChannelCase {
    const char* name;
    std::string channel;
    bool taken;
};

void PrintTo(const ChannelCase& c, std::ostream* out) {
    *out << c.name;
}

class ResultFrameChannel : public ::testing::TestWithParam<ChannelCase> {};

TEST_P(ResultFrameChannel, TakesExactlyOneWholeFrameOfTheRun) {
    const ChannelCase& c = GetParam();
    const auto taken = unframeResult(kToken, c.channel);
    EXPECT_EQ(taken.has_value(), c.taken);
    if (c.taken && taken) {
        EXPECT_EQ(*taken, kPayloadText);
    }
}

std::string withByteFlipped(std::string text, std::size_t at) {
    text[at] = static_cast<char>(text[at] ^ 1);
    return text;
}

std::string frame() {
    return frameResult(kToken, payload());
}

INSTANTIATE_TEST_SUITE_P(
    EveryEdge, ResultFrameChannel,
    ::testing::Values(
        ChannelCase{"the_frame", frame(), true},
        // The token: of another run, one off either way, every bit set or none.
        ChannelCase{"token_one_more", frameResult(kToken + 1, payload()), false},
        ChannelCase{"token_one_less", frameResult(kToken - 1, payload()), false},
        ChannelCase{"token_top_bit", frameResult(kToken ^ (1ULL << 63U), payload()), false},
        ChannelCase{"token_zero", frameResult(0, payload()), false},
        // The declared length one off the body, with a checksum that matches.
        ChannelCase{"length_one_less", forged(kToken, payload().size() - 1, payload()), false},
        ChannelCase{"length_one_more", forged(kToken, payload().size() + 1, payload()), false},
        // The mark, the checksum, the body: one bit changed.
        ChannelCase{"mark_changed", withByteFlipped(frame(), 0), false},
        ChannelCase{"body_changed", withByteFlipped(frame(), 24), false},
        ChannelCase{"checksum_changed", withByteFlipped(frame(), frame().size() - 1), false},
        // A byte more or less, a second frame, bytes before it.
        ChannelCase{"one_byte_short", frame().substr(0, frame().size() - 1), false},
        ChannelCase{"one_byte_more", frame() + "x", false},
        ChannelCase{"two_frames", frame() + frame(), false},
        ChannelCase{"bytes_before", std::string(1, 'x').append(frame()), false},
        ChannelCase{"header_only", frame().substr(0, 24), false}),
    [](const auto& param) { return std::string(param.param.name); });

TEST(ResultFrame, AChildsAnswerWithAnotherTokenIsGarbledNotReturned) {
    IsolatedOutcome taken;
    qxhost::platform::judgeResultChannel(kToken, frame(), taken);
    EXPECT_EQ(taken.ending, IsolatedOutcome::Ending::Returned);
    EXPECT_EQ(taken.payload, payload());

    IsolatedOutcome wrongToken;
    qxhost::platform::judgeResultChannel(kToken, frameResult(kToken + 1, payload()), wrongToken);
    EXPECT_EQ(wrongToken.ending, IsolatedOutcome::Ending::Garbled);
    EXPECT_TRUE(wrongToken.payload.empty());

    IsolatedOutcome nothing;
    qxhost::platform::judgeResultChannel(kToken, "", nothing);
    EXPECT_EQ(nothing.ending, IsolatedOutcome::Ending::ExitedEarly);
}

TEST(ResultFrame, EveryRunHasATokenOfItsOwn) {
    EXPECT_NE(qxhost::platform::freshFrameToken(), qxhost::platform::freshFrameToken());
}

} // namespace
