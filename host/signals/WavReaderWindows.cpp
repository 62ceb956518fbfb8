// WavReader on Windows, where libsndfile is not at hand: a RIFF WAVE file read directly, 16-,
// 24- and 32-bit integer samples scaled as libsndfile scales them, 32-bit float samples with
// their bits unchanged. The sizes a file states are held against its real length.

#include "HostError.h"
#include "platform/WindowsText.h"
#include "signals/WavReader.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

namespace qxhost {

namespace {

constexpr std::uint16_t kFormatPcm = 1;
constexpr std::uint16_t kFormatIeeeFloat = 3;
constexpr std::uint16_t kFormatExtensible = 0xFFFE;
// Reaches to the end of the bits per sample, the two bytes at offset 14, the last field read from
// a plain format chunk.
constexpr std::uint32_t kFormatChunkMinimum = 16;
constexpr std::uint32_t kExtensibleChunkMinimum = 26; // up to the sub-format's leading tag
constexpr std::size_t kSubFormatAt = 24;
constexpr std::size_t kChunkHeader = 8;
constexpr std::size_t kRiffHeader = 12;
// At four bytes a sample or fewer, this holds a frame to 4096 bytes.
constexpr std::int32_t kMostChannels = 1024;
// The scales are powers of two, so an integer sample times its scale is exact in double and is
// rounded once, on the cast to float.
constexpr double kScale16 = 1.0 / 32768.0;
constexpr double kScale24 = 1.0 / 8388608.0;
constexpr double kScale32 = 1.0 / 2147483648.0;

// Little-endian, as RIFF stores its numbers: the bytes 0x80 0xBB give 0xBB80, 48000.
std::uint16_t u16At(const unsigned char* bytes) {
    return static_cast<std::uint16_t>(bytes[0] | (bytes[1] << 8U));
}

// Each byte is widened before its shift, since a plain byte becomes a signed int and a top byte of
// 0x80 or more would reach the sign bit.
std::uint32_t u32At(const unsigned char* bytes) {
    return static_cast<std::uint32_t>(bytes[0]) | (static_cast<std::uint32_t>(bytes[1]) << 8U) |
           (static_cast<std::uint32_t>(bytes[2]) << 16U) |
           (static_cast<std::uint32_t>(bytes[3]) << 24U);
}

} // namespace

// Destroying this does not close the handle; the reader's destructor or a refusal in its
// constructor does. raw keeps its memory from one read to the next.
struct WavReader::File {
    std::FILE* handle = nullptr;
    std::uint16_t format = 0;
    std::uint32_t bytesPerSample = 0;
    std::uint64_t dataLeft = 0; // bytes of samples not yet read
    std::vector<unsigned char> raw;
};

// Walks the chunks up to the samples, noting the format on the way, and judges that format only
// after the walk. The file is left at the first byte of the samples, where read takes over. A file
// with a usable format but no data chunk opens with dataLeft at 0 and reads as empty.
WavReader::WavReader(const std::string& path) : path_(path), file_(std::make_unique<File>()) {
    // Closes the file before it throws, because the destructor does not run for a constructor that
    // fails. It never returns, so the code after a call may count on the test having passed.
    const auto refuse = [this, &path](const std::string& why) {
        if (file_->handle != nullptr) {
            std::fclose(file_->handle);
        }
        throw HostError("cannot read " + path + ": " + why);
    };
    // Binary mode matters: text mode would turn CR LF into LF and take a 0x1A byte for the end of
    // the file.
    file_->handle = ::_wfopen(platform::toWide(path).c_str(), L"rb");
    if (file_->handle == nullptr) {
        refuse(std::strerror(errno));
    }
    std::FILE* file = file_->handle;
    std::fseek(file, 0, SEEK_END);
    // The 64-bit call, since long has 32 bits on Windows and could not hold the length of a file
    // of 2 GB or more.
    const long long length = ::_ftelli64(file);
    std::fseek(file, 0, SEEK_SET);
    std::array<unsigned char, kRiffHeader> riff{};
    // Bytes 4 to 7, the size the header states, are not looked at; the walk is held to the
    // measured length instead.
    if (std::fread(riff.data(), riff.size(), 1, file) != 1 ||
        std::memcmp(riff.data(), "RIFF", 4) != 0 || std::memcmp(riff.data() + 8, "WAVE", 4) != 0) {
        refuse("not a RIFF WAVE file");
    }
    long long at = kRiffHeader;
    bool haveFormat = false;
    std::uint16_t bits = 0;
    // Goes on while a whole chunk header still fits. Each pass moves at least 8 bytes ahead, so
    // the walk ends even when chunks state a size of 0.
    while (at + static_cast<long long>(kChunkHeader) <= length) {
        std::array<unsigned char, kChunkHeader> header{};
        if (::_fseeki64(file, at, SEEK_SET) != 0 ||
            std::fread(header.data(), header.size(), 1, file) != 1) {
            break;
        }
        const std::uint32_t size = u32At(header.data() + 4);
        const long long body = at + static_cast<long long>(kChunkHeader);
        if (std::memcmp(header.data(), "fmt ", 4) == 0) {
            // Tested before the buffer is made, so a stated size cannot ask for more memory than
            // the file is long.
            if (size < kFormatChunkMinimum || body + size > length) {
                refuse("a format chunk too short or past the end of the file");
            }
            std::vector<unsigned char> fmt(size);
            if (std::fread(fmt.data(), size, 1, file) != 1) {
                refuse("the format chunk cannot be read");
            }
            file_->format = u16At(fmt.data());
            channels_ = u16At(fmt.data() + 2);
            // Without the top bit the cast cannot turn negative; 0x80000000 becomes 0, which the
            // check after the walk refuses.
            sampleRate_ = static_cast<std::int32_t>(u32At(fmt.data() + 4) & 0x7FFFFFFFU);
            bits = u16At(fmt.data() + 14);
            // The extensible tag only says that the real one stands in the sub-format. If the
            // chunk is too short to hold it, the tag stays as it is and the file is refused as an
            // unknown format.
            if (file_->format == kFormatExtensible && size >= kExtensibleChunkMinimum) {
                file_->format = u16At(fmt.data() + kSubFormatAt);
            }
            haveFormat = true;
        } else if (std::memcmp(header.data(), "data", 4) == 0) {
            if (!haveFormat) {
                refuse("samples before their format");
            }
            // A stated size past the end is cut to what is there: with the body at 44 in a file of
            // 1044 bytes, 0xFFFFFFFF becomes 1000.
            file_->dataLeft = static_cast<std::uint64_t>(std::min<long long>(size, length - body));
            break;
        }
        // Chunks start at even offsets, with a pad byte after an odd size that the size leaves
        // out: a body at 20 with 17 bytes puts the next chunk at 38.
        at = body + size + (size & 1U);
    }
    const bool known = (file_->format == kFormatPcm && (bits == 16 || bits == 24 || bits == 32)) ||
                       (file_->format == kFormatIeeeFloat && bits == 32);
    // Without a format chunk the format is still 0 and so unknown too; haveFormat chooses the
    // message.
    if (!haveFormat || !known) {
        refuse(haveFormat ? "only 16-, 24- and 32-bit integer and 32-bit float samples are read"
                          : "no format chunk");
    }
    // read divides by the channel count, so zero must not get past here.
    if (channels_ <= 0 || channels_ > kMostChannels || sampleRate_ <= 0) {
        refuse("no sample rate or an impossible channel count");
    }
    file_->bytesPerSample = bits / 8U;
}

WavReader::~WavReader() {
    std::fclose(file_->handle);
}

std::int64_t WavReader::read(std::span<float> interleaved) {
    const auto channels = static_cast<std::size_t>(channels_);
    const std::uint64_t frameBytes = file_->bytesPerSample * channels;
    const std::uint64_t frames =
        std::min<std::uint64_t>(interleaved.size() / channels, file_->dataLeft / frameBytes);
    std::vector<unsigned char>& raw = file_->raw;
    raw.resize(static_cast<std::size_t>(frames * frameBytes));
    // Asked for as one item, so the read succeeds whole or not at all. An empty read is skipped
    // because fread returns 0 for it, which would look like a failure.
    if (!raw.empty() && std::fread(raw.data(), raw.size(), 1, file_->handle) != 1) {
        throw HostError("cannot read " + path_ + ": " + std::strerror(errno));
    }
    file_->dataLeft -= raw.size();
    const std::size_t samples = static_cast<std::size_t>(frames) * channels;
    for (std::size_t i = 0; i < samples; ++i) {
        const unsigned char* at = raw.data() + i * file_->bytesPerSample;
        float& sample = interleaved[i];
        if (file_->format == kFormatIeeeFloat) {
            // Copied as bytes, since the sample may not be aligned for a float and its bits must
            // stay as they are, a NaN's included.
            std::memcpy(&sample, at, sizeof sample);
        } else if (file_->bytesPerSample == 2) {
            // The cast to 16 bits brings the sign back: 0x8000 is -32768 and gives -1.0, 0x7FFF
            // gives just under 1.0.
            sample = static_cast<float>(static_cast<std::int16_t>(u16At(at)) * kScale16);
        } else if (file_->bytesPerSample == 3) {
            // The three bytes go to the top of the word so that the shift back down by 8 carries
            // the sign: FF FF FF becomes 0xFFFFFF00, or -256, and then -1.
            const auto value =
                static_cast<std::int32_t>((static_cast<std::uint32_t>(at[0]) << 8U) |
                                          (static_cast<std::uint32_t>(at[1]) << 16U) |
                                          (static_cast<std::uint32_t>(at[2]) << 24U));
            sample = static_cast<float>((value >> 8) * kScale24);
        } else {
            sample = static_cast<float>(static_cast<std::int32_t>(u32At(at)) * kScale32);
        }
    }
    return static_cast<std::int64_t>(frames);
}

} // namespace qxhost
