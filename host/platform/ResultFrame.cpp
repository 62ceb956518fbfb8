/*
 * Wraps an isolated child's result for its channel and decides on the tool's side whether what
 * arrived is that result. frameResult and unframeResult share one layout and one byte order
 * through appendWord and wordAt, so a change to either needs the same change in the other.
 * judgeResultChannel turns an accepted or refused channel into an outcome, while exitStatusText
 * puts a numeric exit status into words.
 */
#include "platform/ResultFrame.h"

#include "platform/Platform.h"

#include <array>
#include <chrono>
#include <cstring>
#include <random>

namespace qxhost::platform {

namespace {

constexpr std::array<char, 8> kMark = {'Q', 'X', 'R', 'E', 'S', 'U', 'L', 'T'};
constexpr std::size_t kWordBytes = 8;
constexpr std::size_t kHeaderBytes = kMark.size() + 2 * kWordBytes; // mark, token, length
// Comes to 8 + 16 + 8 = 32 bytes, so the payload "abc" makes a frame of 35.
constexpr std::size_t kFrameOverhead = kHeaderBytes + kWordBytes;   // and the checksum
constexpr std::uint64_t kFnvOffset = 0xCBF29CE484222325ULL;
constexpr std::uint64_t kFnvPrime = 0x100000001B3ULL;
constexpr unsigned kBitsPerByte = 8;

// Low byte first whatever the machine's own order: 0x0102 goes out as 02 01 and six zero bytes.
void appendWord(std::string& out, std::uint64_t word) {
    for (std::size_t i = 0; i < kWordBytes; ++i) {
        out.push_back(static_cast<char>((word >> (kBitsPerByte * i)) & 0xFFU));
    }
}

std::uint64_t wordAt(const std::string& text, std::size_t at) {
    std::uint64_t word = 0;
    for (std::size_t i = 0; i < kWordBytes; ++i) {
        // Without the cast to unsigned char, a byte above 0x7F could be sign-extended and set all
        // the higher bits of the word.
        word |= static_cast<std::uint64_t>(static_cast<unsigned char>(text[at + i]))
                << (kBitsPerByte * i);
    }
    return word;
}

// FNV-1a: xor first, then multiply, with overflow wrapping modulo 2^64.
std::uint64_t checksum(const char* bytes, std::size_t length) {
    std::uint64_t hash = kFnvOffset;
    for (std::size_t i = 0; i < length; ++i) {
        hash ^= static_cast<unsigned char>(bytes[i]);
        hash *= kFnvPrime;
    }
    return hash;
}

} // namespace

std::uint64_t freshFrameToken() noexcept {
    static std::mt19937_64 generator = [] {
        std::random_device device;
        const auto now =
            static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
        // The device's 32 bits fill the upper half, and the clock still varies the seed should the
        // device repeat itself.
        return std::mt19937_64((static_cast<std::uint64_t>(device()) << 32U) ^ now);
    }();
    return generator();
}

std::string frameResult(std::uint64_t token, const std::string& payload) {
    std::string frame(kMark.begin(), kMark.end());
    appendWord(frame, token);
    appendWord(frame, payload.size());
    frame += payload;
    // The sum is taken before the append, so it covers mark, token, length and payload but not
    // itself.
    appendWord(frame, checksum(frame.data(), frame.size()));
    return frame;
}

std::optional<std::string> unframeResult(std::uint64_t token, const std::string& channel) {
    // The size test has to come first, because memcmp and wordAt read without checking bounds.
    if (channel.size() < kFrameOverhead ||
        std::memcmp(channel.data(), kMark.data(), kMark.size()) != 0 ||
        wordAt(channel, kMark.size()) != token) {
        return std::nullopt;
    }
    const std::uint64_t length = wordAt(channel, kMark.size() + kWordBytes);
    // Cannot wrap, since the size is at least kFrameOverhead here. Equality refuses both a cut-off
    // frame and trailing bytes: a channel of 35 bytes must state a length of 3.
    if (length != channel.size() - kFrameOverhead) {
        return std::nullopt;
    }
    const std::size_t sumAt = channel.size() - kWordBytes;
    if (wordAt(channel, sumAt) != checksum(channel.data(), sumAt)) {
        return std::nullopt;
    }
    return channel.substr(kHeaderBytes, static_cast<std::size_t>(length));
}

void judgeResultChannel(std::uint64_t token, const std::string& channel, IsolatedOutcome& outcome) {
    if (channel.empty()) {
        outcome.ending = IsolatedOutcome::Ending::ExitedEarly;
        outcome.detail = "exit status 0 before its result";
    } else if (auto payload = unframeResult(token, channel)) {
        // The ending is not written on this path, so it keeps the value outcome came in with.
        outcome.payload = std::move(*payload);
    } else {
        outcome.ending = IsolatedOutcome::Ending::Garbled;
        outcome.detail = "its result channel held " + std::to_string(channel.size()) +
                         " bytes that are not one result";
    }
}

std::string exitStatusText(unsigned long status, bool windows) {
    std::string text = "exit status " + std::to_string(status);
    if (status == kResultUnwrittenStatus) {
        text += " (its result could not be written back: the channel the tool gave it for that "
                "was closed or broken)";
    } else if (windows && status == kWindowsAbortStatus) {
        text += " (as abort() ends a process)";
    }
    return text;
}

} // namespace qxhost::platform
