#include "challenge/ChallengeRun.h"

#include "challenge/StimulusSignal.h"
#include "hosting/BlockHost.h"
#include "hosting/EventList.h"
#include "hosting/HostServices.h"
#include "hosting/HostedPlugin.h"
#include "hosting/LoadedModule.h"
#include "signals/SignalInput.h"

#include <algorithm>
#include <memory>

namespace qxhost::challenge {

namespace {

// One instance of the plugin as a host runs it, with its input and the record of its outputs
// over the whole run, as a listener hears them.
class Instance {
public:
    Instance(QxFactory* factory, const PluginDescription& plugin, std::int32_t block,
             std::int64_t runLength, std::unique_ptr<Signal> signal)
        : host_(std::make_unique<HostServices>()),
          plugin_(factory, *host_, plugin.id, Attachment::ByFactory),
          blocks_(plugin_, *host_, plugin, block), input_(std::move(signal)) {
        blocks_.setInputSource(&input_);
        // A plugin that asks for a countdown gets a block's worth.
        host_->setCountdown(block);
        recorded_.assign(blocks_.outputs().size(), std::vector<float>());
        for (std::vector<float>& output : recorded_) {
            output.reserve(static_cast<std::size_t>(runLength));
        }
    }

    // Runs one block; returns the seconds that the plugin's process took.
    double runBlock(std::int32_t length, bool first) {
        EventList events;
        if (first) {
            events.addStart(0);
        }
        blocks_.runBlock(length, events.head());
        // The calls are not looked at; forgetting them keeps the host's record from filling.
        host_->takeCalls();
        for (std::size_t i = 0; i < recorded_.size(); ++i) {
            const std::size_t end = recorded_[i].size();
            recorded_[i].resize(end + static_cast<std::size_t>(length));
            blocks_.heard(blocks_.outputs()[i], length,
                          std::span<float>(recorded_[i]).subspan(end));
        }
        return blocks_.processSeconds();
    }

    const Outputs& outputs() const { return recorded_; }

private:
    std::unique_ptr<HostServices> host_;
    HostedPlugin plugin_;
    BlockHost blocks_; // destroyed before the plugin is released
    SignalInput input_;
    Outputs recorded_;
};

} // namespace

Measures runChallenge(const ChallengeSettings& settings, const PluginDescription& plugin,
                      const Stimulus& stimulus) {
    const PhaseLengths phases = phaseLengths(settings.rate);
    LoadedModule module(settings.targetPath);
    Instance challenged(module.factory(), plugin, settings.block, phases.total(),
                        std::make_unique<StimulusSignal>(stimulus, phases, settings.seed,
                                                         settings.sourcePath, settings.block));
    Instance twin(module.factory(), plugin, settings.block, phases.total(),
                  cleanSignal(settings.seed));
    std::vector<BlockCost> costs;
    bool first = true;
    for (const Phase phase : {Phase::Before, Phase::During, Phase::After}) {
        const std::int64_t length = phases.of(phase);
        for (std::int64_t offset = 0; offset < length; offset += settings.block) {
            const auto count =
                static_cast<std::int32_t>(std::min<std::int64_t>(settings.block, length - offset));
            const double seconds = challenged.runBlock(count, first);
            twin.runBlock(count, first);
            first = false;
            costs.push_back({phase, seconds / static_cast<double>(count)});
        }
    }
    return measure(phases, settledSamples(settings.rate), challenged.outputs(), twin.outputs(),
                   costs);
}

} // namespace qxhost::challenge
