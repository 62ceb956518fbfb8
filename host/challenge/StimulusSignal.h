#pragma once
// What the challenged plugin hears: the clean signal, and in the stimulus phase the stimulus
// in its place. The clean signal runs on beneath the stimulus, so that after it the plugin
// hears exactly what its twin hears.

#include "challenge/Phases.h"
#include "challenge/SourceStimulus.h"
#include "challenge/Stimuli.h"
#include "signals/Signal.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qxhost::challenge {

// The clean signal of a challenge: seeded white noise at -6 dBFS peak.
std::unique_ptr<Signal> cleanSignal(std::uint64_t seed);

class StimulusSignal final : public Signal {
public:
    // sourcePath and block are used only by a stimulus from the source, which is loaded here;
    // throws HostError when that fails.
    StimulusSignal(const Stimulus& stimulus, const PhaseLengths& phases, std::uint64_t seed,
                   const std::string& sourcePath, std::int32_t block);
    void generate(std::span<float> samples) override;
    // What a plugin fed this signal is told of its input's streaming in the samples last
    // generated, as a chain of modules tells it: the source's own changes during the stimulus,
    // and streaming again at the tail's first sample when the source had stopped. Offsets
    // count from the first of those samples.
    const std::vector<StreamingChange>& streamingChanges() const { return changes_; }

private:
    void stimulate(std::span<float> samples, std::int64_t offset);

    const Stimulus& stimulus_;
    PhaseLengths phases_;
    std::unique_ptr<Signal> clean_;
    std::unique_ptr<SourceStimulus> source_;
    std::int64_t position_ = 0;
    std::vector<StreamingChange> changes_;
    bool sourceStreaming_ = true; // as the source last announced its output
};

} // namespace qxhost::challenge
