#include "challenge/ChallengeRun.h"

#include "challenge/ChallengedPlugin.h"
#include "challenge/CleanSignal.h"
#include "challenge/SourceStimulus.h"
#include "hosting/EventList.h"
#include "hosting/LoadedModule.h"
#include "output/SamplePatterns.h"

#include <algorithm>
#include <memory>
#include <span>

namespace qxhost::challenge {

namespace {

// The stimulus phase's samples, block by block, for the plugin's inputs.
class StimulusFeed {
public:
    StimulusFeed(const ChallengeSettings& settings, const Stimulus& stimulus)
        : stimulus_(stimulus) {
        if (stimulus.kind == StimulusKind::FromSource) {
            source_ = std::make_unique<SourceStimulus>(settings.sourcePath, stimulus.sourceMode,
                                                       settings.block);
        }
    }

    // The block starting offset samples into the stimulus phase, whose clean samples are clean.
    std::vector<float> block(std::span<const float> clean, std::int64_t offset,
                             std::int64_t phaseLength) {
        const auto length = static_cast<std::int32_t>(clean.size());
        switch (stimulus_.kind) {
        case StimulusKind::FromSource:
            return source_->next(length);
        case StimulusKind::Constant:
            return std::vector<float>(clean.size(), sampleOf(stimulus_.pattern));
        case StimulusKind::Impulse: {
            std::vector<float> samples(clean.begin(), clean.end());
            if (offset + length == phaseLength) {
                samples.back() = sampleOf(stimulus_.pattern);
            }
            return samples;
        }
        }
        return {};
    }

private:
    const Stimulus& stimulus_;
    std::unique_ptr<SourceStimulus> source_;
};

} // namespace

Measures runChallenge(const ChallengeSettings& settings, const PluginDescription& plugin,
                      const Stimulus& stimulus) {
    const PhaseLengths phases = phaseLengths(settings.rate);
    const std::vector<float> clean = cleanSignal(settings.seed, phases.total());
    StimulusFeed feed(settings, stimulus);
    LoadedModule module(settings.targetPath);
    ChallengedPlugin challenged(module.factory(), plugin, settings.block, phases.total());
    ChallengedPlugin twin(module.factory(), plugin, settings.block, phases.total());
    std::vector<BlockCost> costs;
    std::int64_t position = 0;
    for (const Phase phase : {Phase::Before, Phase::During, Phase::After}) {
        const std::int64_t length = phases.of(phase);
        for (std::int64_t offset = 0; offset < length; offset += settings.block) {
            const auto count =
                static_cast<std::size_t>(std::min<std::int64_t>(settings.block, length - offset));
            const std::span<const float> cleanBlock(clean.data() + position, count);
            EventList challengedEvents;
            EventList twinEvents;
            if (position == 0) {
                challengedEvents.addStart(0);
                twinEvents.addStart(0);
            }
            double seconds = 0.0;
            if (phase == Phase::During) {
                const std::vector<float> input = feed.block(cleanBlock, offset, length);
                seconds = challenged.runBlock(input, challengedEvents.head());
            } else {
                seconds = challenged.runBlock(cleanBlock, challengedEvents.head());
            }
            twin.runBlock(cleanBlock, twinEvents.head());
            costs.push_back({phase, seconds / static_cast<double>(count)});
            position += static_cast<std::int64_t>(count);
        }
    }
    return measure(phases, settledSamples(settings.rate), challenged.outputs(), twin.outputs(),
                   costs);
}

} // namespace qxhost::challenge
