/*
 * Decodes up to eight fills from the input, runs each over canary-filled sample memory and checks
 * the result before the next, returning the first violation.
 */
#include "FillScript.h"

#include "ByteReader.h"
#include "SampleFill.h"

#include <bit>

namespace qx::fuzz {

namespace {

constexpr int kMaxFills = 8;
constexpr std::uint8_t kAtEndBit = 0x01;
constexpr std::uint8_t kWideBit = 0x02;
constexpr std::size_t kSkews = 16;
constexpr std::int32_t kMinCount = -8;
constexpr auto kMaxCount = static_cast<std::int32_t>(script::kMaxBlockLength - kSkews);

void fill(float* out, std::int32_t count, float value, bool wide) noexcept {
#if defined(QX_WIDE_STORES)
    // Falls back to the narrow loop when the CPU lacks wide stores.
    if (wide && cpuHasWideStores()) {
        fillSamplesWide(out, count, value);
        return;
    }
#endif
    static_cast<void>(wide);
    fillSamplesNarrow(out, count, value);
}

} // namespace

Violation runFillScript(ScriptMemory& memory, std::span<const std::uint8_t> input) {
    const std::span<float> samples = memory.samples();
    fillWithCanary(samples);
    ByteReader in(input.data(), input.size());
    for (int fills = 0; fills < kMaxFills && !in.empty(); ++fills) {
        const std::uint8_t flags = in.byte();
        const std::size_t skew = in.byte() % kSkews;
        // Code 0 gives -8, code 8 gives 0 and code 9 gives 1.
        const std::int32_t count = kMinCount + in.u16() % (kMaxCount - kMinCount + 1);
        const std::uint32_t bits = in.u32();

        const std::size_t length = count > 0 ? static_cast<std::size_t>(count) : 0;
        // With skew 3 and count 5 the run starts 8 samples before the end; only skew 0 touches it.
        const std::size_t first = (flags & kAtEndBit) != 0 ? samples.size() - skew - length : skew;
        fill(samples.data() + first, count, std::bit_cast<float>(bits), (flags & kWideBit) != 0);
        // Takes the bit pattern, since a NaN never compares equal to itself as a float.
        if (const Violation found = checkFilledRun(samples, first, count, bits);
            found != Violation::None) {
            return found;
        }
        fillWithCanary(samples.subspan(first, length));
    }
    return Violation::None;
}

} // namespace qx::fuzz
