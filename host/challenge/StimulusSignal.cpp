/*
 * Produces the input of a challenge block by block: clean noise is written first, then the part of
 * the block inside the stimulus phase is overwritten or, for an impulse, changed in one sample. A
 * running position ties each call to the phases, so blocks must be requested in order, and they
 * may straddle phase borders.
 */
#include "challenge/StimulusSignal.h"

#include "output/SamplePatterns.h"

#include <algorithm>

namespace qxhost::challenge {

std::unique_ptr<Signal> cleanSignal(std::uint64_t seed) {
    return std::make_unique<NoiseSignal>(seed, kSignalAmplitude);
}

// The stimulus is held by reference and must outlive this object.
StimulusSignal::StimulusSignal(const Stimulus& stimulus, const PhaseLengths& phases,
                               std::uint64_t seed, const std::string& sourcePath,
                               std::int32_t block)
    : stimulus_(stimulus), phases_(phases), clean_(cleanSignal(seed)) {
    if (stimulus.kind == StimulusKind::FromSource) {
        source_ = std::make_unique<SourceStimulus>(sourcePath, stimulus.sourceMode, block);
    }
}

void StimulusSignal::generate(std::span<float> samples) {
    // Runs for the whole block even where it is overwritten, so the noise stays in step with the
    // seed.
    clean_->generate(samples);
    const std::int64_t first = phases_.start(Phase::During);
    const std::int64_t end = phases_.start(Phase::After);
    const auto size = static_cast<std::int64_t>(samples.size());
    // The part of these samples that lies in the stimulus phase.
    const std::int64_t from = std::clamp(first - position_, std::int64_t{0}, size);
    const std::int64_t to = std::clamp(end - position_, std::int64_t{0}, size);
    changes_.clear();
    if (from < to) {
        // With the phase at 1000 to 2000 and a block of 256 at position 900, from is 100, to is
        // 256 and the offset into the phase is 0.
        stimulate(
            samples.subspan(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from)),
            position_ + from - first);
        for (StreamingChange& change : changes_) {
            // The source counts from the start of its subspan, the listener from the start of the
            // block.
            change.offset += static_cast<std::int32_t>(from);
            sourceStreaming_ = change.streaming;
        }
    }
    // The clean signal that follows the stimulus streams; a listener that was told the
    // source stopped is told so at its first sample.
    if (!sourceStreaming_ && end - position_ >= 0 && end - position_ < size) {
        // An end exactly at the block's end is left to the next call, which reports it at offset
        // 0.
        changes_.push_back({static_cast<std::int32_t>(end - position_), true});
        sourceStreaming_ = true;
    }
    position_ += size;
}

void StimulusSignal::stimulate(std::span<float> samples, std::int64_t offset) {
    switch (stimulus_.kind) {
    case StimulusKind::FromSource:
        source_->next(samples, changes_);
        break;
    case StimulusKind::Constant:
        std::fill(samples.begin(), samples.end(), sampleOf(stimulus_.pattern));
        break;
    case StimulusKind::Impulse:
        // Only the piece that reaches the phase's end holds its last sample: offset 844 plus 156
        // samples completes a phase of 1000.
        if (offset + static_cast<std::int64_t>(samples.size()) == phases_.of(Phase::During)) {
            samples.back() = sampleOf(stimulus_.pattern);
        }
        break;
    }
}

} // namespace qxhost::challenge
