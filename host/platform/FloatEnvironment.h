#pragma once
// The floating-point control state of the calling thread: the SSE control and status
// register's control bits (flush-to-zero, denormals-are-zero, rounding, exception masks) and
// the x87 control word. The status flags are left out: any arithmetic sets them.

#include <cstdint>
#include <string>

namespace qxhost::platform {

struct FloatControl {
    std::uint32_t mxcsr = 0; // control bits only
    std::uint16_t x87 = 0;   // control bits only

    bool operator==(const FloatControl&) const = default;
};

// False on a processor without these registers; the check that needs them is then skipped.
bool canReadFloatControl() noexcept;
FloatControl readFloatControl() noexcept;
// Writes the control bits, leaving the status flags as they are.
void writeFloatControl(const FloatControl& control) noexcept;
// control with flush-to-zero and denormals-are-zero set, as many hosts run their audio thread.
FloatControl withFlushToZero(const FloatControl& control) noexcept;

// Names every control bit that differs, e.g. "flush-to-zero set, rounding toward zero (was to
// nearest)"; empty when none does.
std::string describeFloatControlChange(const FloatControl& before, const FloatControl& after);

} // namespace qxhost::platform
