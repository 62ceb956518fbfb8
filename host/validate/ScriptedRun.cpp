#include "validate/ScriptedRun.h"

#include "hosting/HostError.h"
#include "output/SamplePatterns.h"

#include <algorithm>
#include <cstdio>

namespace qxhost::validate {

namespace {

constexpr std::uint64_t kInputStride = 0xD1B54A32D192ED03ULL;

} // namespace

ScriptedRun::ScriptedRun(CheckedModule& checked, const PluginDescription& plugin,
                         std::uint64_t seed, std::int32_t blockLength)
    : blockLength_(blockLength), host_(std::make_unique<HostServices>()) {
    for (const PinDescription& pin : plugin.pins) {
        if (!pin.isAudio()) {
            continue;
        }
        Channel channel{
            &pin,
            std::make_unique<SampleBuffer>(static_cast<std::size_t>(blockLength), Placement::Roomy),
            nullptr};
        if (pin.direction == PinDirection::In) {
            channel.noise = std::make_unique<NoiseSignal>(seed ^ (kInputStride * pin.id));
        }
        channels_.push_back(std::move(channel));
    }
    try {
        hosted_ = std::make_unique<HostedPlugin>(checked.factory(), *host_, plugin.id,
                                                 Attachment::ByFactory);
    } catch (const HostError&) {
        throw SkipCheck("plugin \"" + plugin.id + "\" cannot be created");
    }
    for (const Channel& channel : channels_) {
        hosted_->setBuffer(channel.pin->id, channel.buffer->data());
    }
}

bool ScriptedRun::block(EventList& events) {
    if (!fault_.empty()) {
        return false;
    }
    const auto length = static_cast<std::size_t>(blockLength_);
    for (Channel& channel : channels_) {
        channel.buffer->fill(kUntouchedPattern);
        if (channel.noise && silent_) {
            std::fill_n(channel.buffer->data(), length, 0.0F);
        } else if (channel.noise) {
            channel.noise->generate({channel.buffer->data(), length});
        }
    }
    const auto fault = hosted_->processCatchingFaults(blockLength_, events.head());
    host_->takeCalls();
    if (fault) {
        for (const Channel& channel : channels_) {
            const std::string guard = channel.buffer->guardFault(*fault);
            if (!guard.empty()) {
                fault_ = channel.pin->name + ": " + guard;
                return false;
            }
        }
        char address[32];
        std::snprintf(address, sizeof address, "0x%llx",
                      static_cast<unsigned long long>(fault->address));
        fault_ = std::string("a memory fault at ") + address + ", in none of the host's buffers";
        return false;
    }
    return true;
}

bool ScriptedRun::outputFinite() const {
    for (const Channel& channel : channels_) {
        if (channel.pin->direction != PinDirection::Out) {
            continue;
        }
        for (std::int32_t i = 0; i < blockLength_; ++i) {
            const std::uint32_t pattern = patternOf(channel.buffer->data()[i]);
            if (pattern != kUntouchedPattern && !isFinitePattern(pattern)) {
                return false;
            }
        }
    }
    return true;
}

std::string ScriptedRun::subnormalOutput() const {
    for (const Channel& channel : channels_) {
        if (channel.pin->direction != PinDirection::Out) {
            continue;
        }
        for (std::int32_t i = 0; i < blockLength_; ++i) {
            const std::uint32_t pattern = patternOf(channel.buffer->data()[i]);
            if (isSubnormalPattern(pattern)) {
                return channel.pin->name + ": sample " + std::to_string(i) + " is " +
                       describePattern(pattern);
            }
        }
    }
    return {};
}

} // namespace qxhost::validate
