#include "hosting/BlockHost.h"

#include "output/SamplePatterns.h"

#include <algorithm>

namespace qxhost {

BlockHost::BlockHost(HostedPlugin& plugin, HostServices& host, const PluginDescription& description,
                     std::int32_t maxBlock)
    : plugin_(plugin), host_(host) {
    const auto length = static_cast<std::size_t>(std::max(maxBlock, 1));
    for (const PinDescription& pin : description.pins) {
        if (!pin.isAudio()) {
            continue;
        }
        auto& list = pin.direction == PinDirection::Out ? outputs_ : inputs_;
        list.push_back({&pin, std::vector<float>(length, 0.0F), QX_RESULT_OK, 0, 0});
    }
    for (auto* list : {&inputs_, &outputs_}) {
        for (AudioBuffer& buffer : *list) {
            buffer.setBufferResult = plugin_.setBuffer(buffer.pin->id, buffer.samples.data());
        }
    }
}

bool BlockHost::runBlock(std::int32_t sampleCount, const QxEventRecord* events) {
    if (asleep_ && events != nullptr) {
        host_.wake();
        asleep_ = false;
    }
    for (AudioBuffer& output : outputs_) {
        output.heldBefore = output.held;
    }
    if (asleep_) {
        for (AudioBuffer& output : outputs_) {
            std::fill(output.samples.begin(), output.samples.end(), sampleOf(output.held));
        }
        return false;
    }
    for (AudioBuffer& output : outputs_) {
        std::fill(output.samples.begin(), output.samples.end(), sampleOf(kUntouchedPattern));
    }
    plugin_.process(sampleCount, events);
    for (AudioBuffer& output : outputs_) {
        const auto end = output.samples.begin() + sampleCount;
        const auto last =
            std::find_if(std::make_reverse_iterator(end), output.samples.rend(),
                         [](float sample) { return patternOf(sample) != kUntouchedPattern; });
        if (last != output.samples.rend()) {
            output.held = patternOf(*last);
        }
    }
    asleep_ = host_.sleepRequested();
    return true;
}

std::vector<float> BlockHost::heard(const AudioBuffer& output, std::int32_t sampleCount) const {
    std::vector<float> samples(output.samples.begin(), output.samples.begin() + sampleCount);
    std::uint32_t current = output.heldBefore;
    for (float& sample : samples) {
        if (patternOf(sample) == kUntouchedPattern) {
            sample = sampleOf(current);
        } else {
            current = patternOf(sample);
        }
    }
    return samples;
}

} // namespace qxhost
