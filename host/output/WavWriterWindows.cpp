// WavWriter on Windows, where libsndfile is not at hand: a RIFF WAVE file of 32-bit IEEE float
// samples written directly, every sample's bits unchanged. The sizes in the headers are filled
// in when the file is closed.

#include "HostError.h"
#include "output/WavWriter.h"
#include "platform/WindowsText.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>

namespace qxhost {

namespace {

constexpr std::uint16_t kFormatIeeeFloat = 3;
constexpr std::uint16_t kBitsPerSample = 32;
constexpr std::uint32_t kBytesPerSample = kBitsPerSample / 8;
constexpr std::uint32_t kFormatChunkSize = 18; // with a zero-length extension, as float wants
constexpr std::uint32_t kFactChunkSize = 4;
// RIFF size field, "WAVE", fmt chunk, fact chunk, data chunk header.
constexpr long kRiffSizeAt = 4;
constexpr long kFactFramesAt = 12 + 8 + kFormatChunkSize + 8;
constexpr long kDataSizeAt = kFactFramesAt + kFactChunkSize + 4;
constexpr std::uint32_t kHeaderBytes = kDataSizeAt + 4;

// The header as little-endian bytes, which is also the machine's order on x86-64.
class HeaderBytes {
public:
    void text(const char (&fourCharacters)[5]) { append(fourCharacters, 4); }
    void u16(std::uint16_t value) { append(&value, sizeof value); }
    void u32(std::uint32_t value) { append(&value, sizeof value); }
    const std::array<unsigned char, kHeaderBytes>& bytes() const { return bytes_; }

private:
    void append(const void* data, std::size_t size) {
        std::memcpy(bytes_.data() + used_, data, size);
        used_ += size;
    }
    std::array<unsigned char, kHeaderBytes> bytes_{};
    std::size_t used_ = 0;
};

HeaderBytes header(std::uint32_t sampleRate, std::uint16_t channels) {
    HeaderBytes out;
    out.text("RIFF");
    out.u32(0); // filled in by close()
    out.text("WAVE");
    out.text("fmt ");
    out.u32(kFormatChunkSize);
    out.u16(kFormatIeeeFloat);
    out.u16(channels);
    out.u32(sampleRate);
    out.u32(sampleRate * channels * kBytesPerSample);
    out.u16(static_cast<std::uint16_t>(channels * kBytesPerSample));
    out.u16(kBitsPerSample);
    out.u16(0);
    out.text("fact");
    out.u32(kFactChunkSize);
    out.u32(0); // frames, filled in by close()
    out.text("data");
    out.u32(0); // filled in by close()
    return out;
}

bool writeAt(std::FILE* file, long offset, std::uint32_t value) {
    return std::fseek(file, offset, SEEK_SET) == 0 &&
           std::fwrite(&value, sizeof value, 1, file) == 1;
}

} // namespace

WavWriter::WavWriter(const std::string& path, const std::string& shownAs, std::int32_t sampleRate,
                     std::int32_t channels)
    : path_(shownAs), channels_(channels), file_(nullptr) {
    if (sampleRate <= 0 || channels <= 0 || channels > std::numeric_limits<std::uint16_t>::max()) {
        throw HostError("cannot write " + shownAs + ": unsupported rate or channel count");
    }
    std::FILE* file = ::_wfopen(platform::toWide(path).c_str(), L"wb");
    if (file == nullptr) {
        throw HostError("cannot write " + shownAs + ": " + std::strerror(errno));
    }
    const HeaderBytes bytes =
        header(static_cast<std::uint32_t>(sampleRate), static_cast<std::uint16_t>(channels));
    if (std::fwrite(bytes.bytes().data(), bytes.bytes().size(), 1, file) != 1) {
        std::fclose(file);
        throw HostError("cannot write " + shownAs);
    }
    file_ = file;
}

WavWriter::~WavWriter() {
    if (file_ != nullptr) {
        std::fclose(static_cast<std::FILE*>(file_));
    }
}

void WavWriter::write(std::span<const float> interleaved) {
    auto* file = static_cast<std::FILE*>(file_);
    if (!interleaved.empty() && std::fwrite(interleaved.data(), sizeof(float), interleaved.size(),
                                            file) != interleaved.size()) {
        throw HostError("cannot write " + path_ + ": " + std::strerror(errno));
    }
}

void WavWriter::close() {
    auto* file = static_cast<std::FILE*>(file_);
    file_ = nullptr;
    const long end = std::ftell(file);
    const auto dataBytes = static_cast<std::uint32_t>(end - static_cast<long>(kHeaderBytes));
    const std::uint32_t frames =
        dataBytes / (kBytesPerSample * static_cast<std::uint32_t>(channels_));
    const bool written = end >= static_cast<long>(kHeaderBytes) &&
                         writeAt(file, kRiffSizeAt, static_cast<std::uint32_t>(end) - 8) &&
                         writeAt(file, kFactFramesAt, frames) &&
                         writeAt(file, kDataSizeAt, dataBytes);
    if (std::fclose(file) != 0 || !written) {
        throw HostError("cannot complete " + path_);
    }
}

} // namespace qxhost
