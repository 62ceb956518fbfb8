#pragma once
/// @file
/// Ramps that smooth a control value: a new value moves there over a number of samples
/// instead of jumping, as a jump would click. LinearRamp moves in equal steps over its
/// length; OnePoleRamp approaches exponentially with its time constant and takes the target
/// once within kResidual of the way. Both are driven per segment from a routine: forEach
/// hands each sample of the segment its value, the moving ones first, so no sample is tested
/// for whether the ramp still moves. They allocate nothing, and the values do not depend on
/// how a run of samples is cut into segments and blocks. The first target after construction
/// or reset is taken at once, without a ramp: a plugin's first value is no change.

#include <cmath>
#include <cstdint>
#include <limits>

namespace qx {

/// What both ramps share: the value, the target, the samples still moving, and the way a
/// segment is handed its values. Ramp supplies next(), the value of the next moving sample.
template <typename Ramp> class MpRampBase {
public:
    /// The value of the last sample produced (the target once the ramp is over).
    float value() const noexcept { return current; }
    float target() const noexcept { return to; }
    /// Makes the next target be taken at once, as the first is.
    void reset() noexcept { primed = false; }
    /// How many of the next sampleCount samples still move.
    std::int32_t moving(std::int32_t sampleCount) const noexcept {
        return left < sampleCount ? left : (sampleCount > 0 ? sampleCount : 0);
    }
    /// Calls perSample(i, value) for i from 0 to sampleCount - 1: the moving samples, then
    /// the rest at the target.
    template <typename PerSample> void forEach(std::int32_t sampleCount, PerSample&& perSample) {
        const std::int32_t ramping = moving(sampleCount);
        std::int32_t i = 0;
        for (; i < ramping; ++i) {
            perSample(i, static_cast<Ramp*>(this)->next());
        }
        const float settled = current;
        for (; i < sampleCount; ++i) {
            perSample(i, settled);
        }
    }

protected:
    /// Takes value at once, with nothing left to move.
    void settleAt(float value) noexcept {
        to = current = value;
        left = 0;
        primed = true;
    }

    float to = 0.0F;
    float current = 0.0F;
    std::int32_t left = 0;
    bool primed = false;
};

/// A value that moves to each new target in equal steps over lengthSamples samples.
class LinearRamp : public MpRampBase<LinearRamp> {
public:
    /// lengthSamples of 1 or less jumps.
    explicit LinearRamp(std::int32_t lengthSamples = 1) noexcept { setLength(lengthSamples); }

    /// The length of the ramps that later targets start; a ramp under way keeps its own.
    void setLength(std::int32_t lengthSamples) noexcept {
        length = lengthSamples > 1 ? lengthSamples : 1;
    }
    /// Moves to target from the current value over the length, or, the first time, takes it.
    void setTarget(float target) noexcept {
        if (!primed) {
            jumpTo(target);
            return;
        }
        from = current;
        to = target;
        step = (to - from) / static_cast<float>(length);
        done = 0;
        left = length;
    }
    /// Takes value at once and forgets any ramp; the next target ramps from here.
    void jumpTo(float value) noexcept {
        settleAt(value);
        from = value;
        step = 0.0F;
    }
    /// The next sample's value, for one of the moving ones; computed from the ramp's start,
    /// so no error builds up and a cut changes nothing.
    float next() noexcept {
        ++done;
        --left;
        current = left == 0 ? to : from + step * static_cast<float>(done);
        return current;
    }

private:
    float from = 0.0F;
    float step = 0.0F;
    std::int32_t length = 1;
    std::int32_t done = 0;
};

/// A value that approaches each new target exponentially, like a one-pole low-pass on it,
/// with a time constant of timeConstantSamples, and takes the target when within kResidual of
/// the way from where it started.
class OnePoleRamp : public MpRampBase<OnePoleRamp> {
public:
    /// What is left of a change when the ramp takes its target: -100 dB.
    static constexpr float kResidual = 1.0e-5F;

    explicit OnePoleRamp(float timeConstantSamples = 1.0F) noexcept {
        setTimeConstant(timeConstantSamples);
    }

    /// A time constant of 0 or less (or not finite) jumps. Takes effect at the next target.
    void setTimeConstant(float timeConstantSamples) noexcept {
        if (!(timeConstantSamples > 0.0F) || !std::isfinite(timeConstantSamples)) {
            coefficient = 1.0F;
            settleSamples = 1;
            return;
        }
        coefficient = 1.0F - std::exp(-1.0F / timeConstantSamples);
        // (1 - coefficient)^n falls below kResidual after this many samples.
        const float samples = std::ceil(std::log(kResidual) / std::log1p(-coefficient));
        settleSamples = samples < static_cast<float>(std::numeric_limits<std::int32_t>::max())
                            ? static_cast<std::int32_t>(samples)
                            : std::numeric_limits<std::int32_t>::max();
        if (settleSamples < 1) {
            settleSamples = 1;
        }
    }
    /// Approaches target from the current value, or, the first time, takes it.
    void setTarget(float target) noexcept {
        if (!primed) {
            jumpTo(target);
            return;
        }
        to = target;
        left = settleSamples;
    }
    /// Takes value at once; the next target is approached from here.
    void jumpTo(float value) noexcept { settleAt(value); }
    /// The next sample's value, for one of the moving ones.
    float next() noexcept {
        --left;
        current = left == 0 ? to : current + coefficient * (to - current);
        return current;
    }

private:
    float coefficient = 1.0F;
    std::int32_t settleSamples = 1;
};

} // namespace qx
