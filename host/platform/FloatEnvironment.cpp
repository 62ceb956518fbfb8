/*
 * Reads, writes and compares the control bits of the SSE and x87 units. Reading and writing both
 * mask the registers down to those bits, so two FloatControl values read this way differ only when
 * a setting does, not when arithmetic raised a flag. describeFloatControlChange shifts each field
 * down to bit 0 and has the helpers append a phrase for each difference to one shared text. Where
 * the registers do not exist, reading gives zeros and writing does nothing.
 */
#include "platform/FloatEnvironment.h"

#include <array>

namespace qxhost::platform {

namespace {

constexpr std::uint32_t kMxcsrControl = 0xFFC0U; // all but the six status flags
constexpr std::uint32_t kDenormalsAreZero = 1U << 6U;
constexpr std::uint32_t kFlushToZero = 1U << 15U;
constexpr unsigned kMxcsrMaskShift = 7;
constexpr unsigned kMxcsrRoundingShift = 13;
constexpr std::uint16_t kX87Control = 0x0F3FU; // masks, precision and rounding
constexpr unsigned kX87MaskShift = 0;
constexpr unsigned kX87PrecisionShift = 8;
constexpr unsigned kX87RoundingShift = 10;
constexpr unsigned kTwoBits = 3;

// The exception masks in the order both registers keep them.
constexpr std::array<const char*, 6> kExceptions = {"invalid",  "denormal",  "divide-by-zero",
                                                    "overflow", "underflow", "inexact"};
constexpr std::array<const char*, 4> kRounding = {"to nearest", "down", "up", "toward zero"};
constexpr std::array<const char*, 4> kPrecision = {"single", "reserved", "double", "extended"};

void describeFlag(std::string& text, const char* name, bool before, bool after) {
    if (before != after) {
        // The separator depends on the text so far, so the helpers can run in any order without a
        // leading comma.
        text += (text.empty() ? "" : ", ") + std::string(name) + (after ? " set" : " cleared");
    }
}

void describeMasks(std::string& text, const char* where, unsigned before, unsigned after) {
    for (std::size_t i = 0; i < kExceptions.size(); ++i) {
        // A set bit means the exception is masked: SSE control going from 0x1F80 to 0x1F00 clears
        // bit 0 after the shift by 7 and gives "SSE invalid exception unmasked".
        const bool was = ((before >> i) & 1U) != 0;
        const bool is = ((after >> i) & 1U) != 0;
        if (was != is) {
            text += (text.empty() ? "" : ", ") + std::string(where) + kExceptions[i] +
                    " exception " + (is ? "masked" : "unmasked");
        }
    }
}

void describeField(std::string& text, const char* name, const std::array<const char*, 4>& values,
                   unsigned before, unsigned after) {
    // The callers shift but do not mask, so higher bits are dropped here. With flush-to-zero on,
    // 0x9F80 >> 13 is 4, and its low two bits are 0, still "to nearest".
    if ((before & kTwoBits) != (after & kTwoBits)) {
        text += (text.empty() ? "" : ", ") + std::string(name) + " " + values[after & kTwoBits] +
                " (was " + values[before & kTwoBits] + ")";
    }
}

} // namespace

#if defined(__x86_64__) || defined(__i386__)

bool canReadFloatControl() noexcept {
    return true;
}

FloatControl readFloatControl() noexcept {
    std::uint16_t x87 = 0;
    asm volatile("fnstcw %0" : "=m"(x87));
    return {__builtin_ia32_stmxcsr() & kMxcsrControl,
            static_cast<std::uint16_t>(x87 & kX87Control)};
}

void writeFloatControl(const FloatControl& control) noexcept {
    // Loading replaces the whole register, so the current status flags are read first and put back
    // with the new control bits.
    const std::uint32_t status = __builtin_ia32_stmxcsr() & ~kMxcsrControl;
    // The mask also keeps a caller's stray high bits out of the load, which faults on reserved
    // ones.
    __builtin_ia32_ldmxcsr(status | (control.mxcsr & kMxcsrControl));
    std::uint16_t x87 = 0;
    asm volatile("fnstcw %0" : "=m"(x87));
    // Bits outside the mask keep the value the control word has now.
    x87 = static_cast<std::uint16_t>((x87 & ~kX87Control) | (control.x87 & kX87Control));
    asm volatile("fldcw %0" : : "m"(x87));
}

#else

bool canReadFloatControl() noexcept {
    return false;
}

FloatControl readFloatControl() noexcept {
    return {};
}

void writeFloatControl(const FloatControl&) noexcept {}

#endif

FloatControl withFlushToZero(const FloatControl& control) noexcept {
    FloatControl flushing = control;
    // Only the SSE bits change, as the x87 control word has no such modes; rounding and masks stay
    // as given.
    flushing.mxcsr |= kFlushToZero | kDenormalsAreZero;
    return flushing;
}

std::string describeFloatControlChange(const FloatControl& before, const FloatControl& after) {
    std::string text;
    describeFlag(text, "flush-to-zero", (before.mxcsr & kFlushToZero) != 0,
                 (after.mxcsr & kFlushToZero) != 0);
    describeFlag(text, "denormals-are-zero", (before.mxcsr & kDenormalsAreZero) != 0,
                 (after.mxcsr & kDenormalsAreZero) != 0);
    describeField(text, "SSE rounding", kRounding, before.mxcsr >> kMxcsrRoundingShift,
                  after.mxcsr >> kMxcsrRoundingShift);
    describeMasks(text, "SSE ", before.mxcsr >> kMxcsrMaskShift, after.mxcsr >> kMxcsrMaskShift);
    describeField(text, "x87 rounding", kRounding,
                  static_cast<unsigned>(before.x87) >> kX87RoundingShift,
                  static_cast<unsigned>(after.x87) >> kX87RoundingShift);
    describeField(text, "x87 precision", kPrecision,
                  static_cast<unsigned>(before.x87) >> kX87PrecisionShift,
                  static_cast<unsigned>(after.x87) >> kX87PrecisionShift);
    describeMasks(text, "x87 ", static_cast<unsigned>(before.x87) >> kX87MaskShift,
                  static_cast<unsigned>(after.x87) >> kX87MaskShift);
    return text;
}

} // namespace qxhost::platform
