/*
 * Hosts one plugin instance and plays it a run block by block. The constructor gives each audio
 * pin its own buffer and hands the plugin the address once, so each later block reuses the same
 * memory. A block refills those buffers, times the process call and appends what the outputs hold
 * to the record. The last sample of each output is carried from block to block, so blocks must
 * come in the order of the run, none longer than maxBlock.
 */
#include "challenge/ChallengedPlugin.h"

#include "output/SamplePatterns.h"

#include <algorithm>
#include <chrono>

namespace qxhost::challenge {

namespace {

constexpr std::uint32_t kSilence = 0;

} // namespace

ChallengedPlugin::ChallengedPlugin(QxFactory* factory, const PluginDescription& plugin,
                                   std::int32_t maxBlock, std::int64_t runLength)
    : host_(std::make_unique<HostServices>()),
      plugin_(factory, *host_, plugin.id, Attachment::ByFactory) {
    const auto capacity = static_cast<std::size_t>(maxBlock);
    for (const PinDescription& pin : plugin.pins) {
        if (!pin.isAudio()) {
            continue;
        }
        auto& list = pin.direction == PinDirection::Out ? outputs_ : inputs_;
        list.push_back(
            {&pin,
             std::make_unique<validate::SampleBuffer>(
                 capacity, pin.direction == PinDirection::Out ? validate::Placement::AgainstEnd
                                                              : validate::Placement::AgainstStart),
             0});
        // The buffer is held by pointer, so its address stays valid when the list grows and moves
        // its entries.
        plugin_.setBuffer(pin.id, list.back().buffer->data());
    }
    recorded_.assign(outputs_.size(), {});
    for (auto& output : recorded_) {
        output.reserve(static_cast<std::size_t>(runLength));
    }
    // A plugin that asks for a countdown gets a block's worth.
    host_->setCountdown(maxBlock);
    // Drops calls recorded during creation, so they do not take up room in the first block.
    host_->takeCalls();
}

double ChallengedPlugin::runBlock(std::span<const float> input, const QxEventRecord* events) {
    for (PinBuffer& entry : inputs_) {
        // In a block shorter than the buffer, the samples behind the input are then silence, not
        // leftovers of an earlier block.
        entry.buffer->fill(kSilence);
        std::copy(input.begin(), input.end(), entry.buffer->data());
    }
    for (PinBuffer& entry : outputs_) {
        entry.buffer->fill(kUntouchedPattern);
    }
    const auto length = static_cast<std::int32_t>(input.size());
    // Only process lies between the two clock readings; filling and recording are not counted.
    const auto start = std::chrono::steady_clock::now();
    plugin_.process(length, events);
    const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
    // The calls are not looked at here; forgetting them keeps the host's record from filling.
    host_->takeCalls();
    for (std::size_t i = 0; i < outputs_.size(); ++i) {
        PinBuffer& entry = outputs_[i];
        for (std::size_t n = 0; n < input.size(); ++n) {
            const std::uint32_t pattern = patternOf(entry.buffer->data()[n]);
            // A block of 0.25, untouched, untouched is recorded as 0.25 three times.
            if (pattern != kUntouchedPattern) {
                entry.held = pattern;
            }
            recorded_[i].push_back(sampleOf(entry.held));
        }
    }
    return spent.count();
}

} // namespace qxhost::challenge
