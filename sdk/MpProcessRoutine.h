#pragma once
// A reference to a plugin method that produces the next n samples from blockPosition. Held
// and copied by value; two are equal when both are empty or both name the same method.

#include <cstdint>

namespace qx {

class MpBase2;

class ProcessRoutine {
public:
    using Method = void (MpBase2::*)(std::int32_t sampleCount) noexcept;

    constexpr ProcessRoutine() noexcept = default;
    // Accepts a routine of any plugin class derived from MpBase2; it is always called on the
    // plugin that holds it.
    template <class Plugin>
    constexpr ProcessRoutine(void (Plugin::*routine)(std::int32_t) noexcept) noexcept // NOLINT
        : method(static_cast<Method>(routine)) {}

    constexpr bool operator==(const ProcessRoutine&) const noexcept = default;
    constexpr bool empty() const noexcept { return method == nullptr; }
    constexpr Method target() const noexcept { return method; }

private:
    Method method = nullptr;
};

} // namespace qx
