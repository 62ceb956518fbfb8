/*
 * Drives a plugin over fixed buffers and works out which output samples it wrote. The constructor
 * makes one buffer per audio pin and hands each to the plugin once. A block then fills the inputs,
 * paints the outputs with a marker pattern, calls the plugin and looks for the last sample that
 * lost the marker. That sample's pattern is kept as the held value, which fills the gaps in what
 * is heard and the whole output during sleep.
 */
#include "hosting/BlockHost.h"

#include "output/SamplePatterns.h"

#include <algorithm>
#include <chrono>

namespace qxhost {

BlockHost::BlockHost(HostedPlugin& plugin, HostServices& host, const PluginDescription& description,
                     std::int32_t maxBlock)
    : plugin_(plugin), host_(host), maxBlock_(std::max(maxBlock, 1)) {
    const auto length = static_cast<std::size_t>(maxBlock_);
    for (const PinDescription& pin : description.pins) {
        if (!pin.isAudio()) {
            continue;
        }
        auto& list = pin.direction == PinDirection::Out ? outputs_ : inputs_;
        AudioBuffer buffer;
        // Points into the caller's description, so the description must outlive this object.
        buffer.pin = &pin;
        buffer.storage = std::make_unique<GuardedSamples>(length);
        buffer.samples = buffer.storage->samples();
        list.push_back(std::move(buffer));
    }
    for (AudioBuffer& input : inputs_) {
        inputViews_.push_back(input.samples);
    }
    for (auto* list : {&inputs_, &outputs_}) {
        for (AudioBuffer& buffer : *list) {
            buffer.setBufferResult = plugin_.setBuffer(buffer.pin->id, buffer.samples.data());
        }
    }
}

void BlockHost::fillInputs(std::int32_t sampleCount) {
    if (source_ != nullptr) {
        source_->next(inputViews_, sampleCount);
        return;
    }
    for (const std::span<float> input : inputViews_) {
        std::fill_n(input.begin(), sampleCount, 0.0F);
    }
}

std::span<const std::span<float>> BlockHost::fillInputsAhead(std::int32_t sampleCount) {
    // Clamped here because fillInputs passes the count on unchecked.
    fillInputs(std::clamp(sampleCount, 0, maxBlock_));
    filledAhead_ = true;
    return inputViews_;
}

bool BlockHost::runBlock(std::int32_t sampleCount, const QxEventRecord* events) {
    sampleCount = std::clamp(sampleCount, 0, maxBlock_);
    // Waking comes before the sleep test below, so the block that brings the events is already
    // processed.
    if (asleep_ && events != nullptr) {
        host_.wake();
        asleep_ = false;
    }
    if (!filledAhead_) {
        fillInputs(sampleCount);
    }
    filledAhead_ = false;
    // Saved before the scan below replaces held, because heard starts from the value that was
    // current before the block.
    for (AudioBuffer& output : outputs_) {
        output.heldBefore = output.held;
    }
    processSeconds_ = 0.0;
    if (asleep_) {
        for (AudioBuffer& output : outputs_) {
            std::fill(output.samples.begin(), output.samples.end(), sampleOf(output.held));
        }
        return false;
    }
    // Paints the whole buffer, not just sampleCount samples, so no sample of an earlier block is
    // left behind.
    for (AudioBuffer& output : outputs_) {
        std::fill(output.samples.begin(), output.samples.end(), sampleOf(kUntouchedPattern));
    }
    const auto start = std::chrono::steady_clock::now();
    plugin_.process(sampleCount, events);
    processSeconds_ =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Searches backwards from the end of the block: with sampleCount 4 and only samples 0 and 1
    // written, it stops at 1. If the plugin wrote nothing, held keeps its earlier value.
    for (AudioBuffer& output : outputs_) {
        const auto end = output.samples.begin() + sampleCount;
        const auto last =
            std::find_if(std::make_reverse_iterator(end), output.samples.rend(),
                         [](float sample) { return patternOf(sample) != kUntouchedPattern; });
        if (last != output.samples.rend()) {
            output.held = patternOf(*last);
        }
    }
    // A sleep request made during this block takes effect from the next one; this block still
    // counts as run.
    asleep_ = host_.sleepRequested();
    return true;
}

std::vector<float> BlockHost::heard(const AudioBuffer& output, std::int32_t sampleCount) const {
    std::vector<float> samples(static_cast<std::size_t>(std::max(sampleCount, 0)));
    heard(output, sampleCount, samples);
    return samples;
}

void BlockHost::heard(const AudioBuffer& output, std::int32_t sampleCount,
                      std::span<float> into) const {
    // With 0.5 held before and a block of untouched, 0.2, untouched, the result is 0.5, 0.2, 0.2.
    // Only the latest block can be read this way, since the next runBlock overwrites both the
    // samples and heldBefore.
    std::uint32_t current = output.heldBefore;
    for (std::int32_t i = 0; i < sampleCount; ++i) {
        const float sample = output.samples[static_cast<std::size_t>(i)];
        if (patternOf(sample) != kUntouchedPattern) {
            current = patternOf(sample);
        }
        into[static_cast<std::size_t>(i)] = sampleOf(current);
    }
}

} // namespace qxhost
