#pragma once
/// @file
/// A reference to a plugin method that produces the next n samples from blockPosition. Held
/// and copied by value; two are equal when both are empty or both name the same method.

#include <cstdint>

namespace qx {

class MpBase2;

/// A routine of a plugin: a method `void routine(std::int32_t sampleCount) noexcept` that produces
/// sampleCount samples of every output from blockPosition on.
class ProcessRoutine {
public:
    using Method = void (MpBase2::*)(std::int32_t sampleCount) noexcept;

    constexpr ProcessRoutine() noexcept = default;
    /// Accepts a routine of any plugin class derived from MpBase2; it is always called on the
    /// plugin that holds it, through the method reference.
    template <class Plugin>
    constexpr ProcessRoutine(void (Plugin::*routine)(std::int32_t) noexcept) noexcept // NOLINT
        : entry(&callThroughMethod), method(static_cast<Method>(routine)) {}

    /// The same routine for a method known where it is named, called straight through a
    /// function made for it: one indirect call with the method's body inside, where a method
    /// reference would first have to be resolved. Equal to the routine made from the method
    /// reference.
    template <auto Routine> static constexpr ProcessRoutine of() noexcept {
        return ProcessRoutine(&callDirectly<Routine>, static_cast<Method>(Routine));
    }

    constexpr bool operator==(const ProcessRoutine& other) const noexcept {
        return method == other.method;
    }
    constexpr bool empty() const noexcept { return method == nullptr; }
    constexpr Method target() const noexcept { return method; }

private:
    friend class MpBase2;
    /// How a routine is called: a plain function given the plugin and the count. The plugin
    /// calls only its active or its work routine, and the active one is either the countdown,
    /// which has no entry, or the work routine itself: so the entry of a routine made from a
    /// method reference finds the method in the plugin's work routine.
    using Entry = void (*)(MpBase2& plugin, std::int32_t sampleCount) noexcept;

    constexpr ProcessRoutine(Entry direct, Method routine) noexcept
        : entry(direct), method(routine) {}
    /// MpBase2's countdownRoutine, which MpBase2 runs in place wherever it finds it: it has
    /// no entry, so that finding it is one test.
    static constexpr ProcessRoutine runInPlace(Method routine) noexcept {
        return ProcessRoutine(nullptr, routine);
    }
    constexpr bool runsInPlace() const noexcept { return entry == nullptr; }
    /// The same method, called through the method reference.
    constexpr ProcessRoutine throughMethod() const noexcept {
        return ProcessRoutine(&callThroughMethod, method);
    }

    /// Defined with MpBase2, whose work routine it reads.
    static void callThroughMethod(MpBase2& plugin, std::int32_t sampleCount) noexcept;
    template <auto Routine>
    static void callDirectly(MpBase2& plugin, std::int32_t sampleCount) noexcept;

    Entry entry = nullptr;
    Method method = nullptr;
};

namespace detail {
/// The class that declares a routine, from the type of its method reference.
template <class Method> struct RoutineClass;
template <class Plugin> struct RoutineClass<void (Plugin::*)(std::int32_t) noexcept> {
    using type = Plugin;
};
} // namespace detail

template <auto Routine>
void ProcessRoutine::callDirectly(MpBase2& plugin, std::int32_t sampleCount) noexcept {
    using Plugin = typename detail::RoutineClass<decltype(Routine)>::type;
    (static_cast<Plugin&>(plugin).*Routine)(sampleCount);
}

} // namespace qx
