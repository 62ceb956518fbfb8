#include "validate/ProcessingRun.h"

#include "hosting/CallText.h"
#include "hosting/HostedPlugin.h"
#include "output/SamplePatterns.h"
#include "platform/Platform.h"
#include "validate/RandomBlocks.h"

#include <algorithm>
#include <cstdio>
#include <memory>

namespace qxhost::validate {

namespace {

constexpr std::int32_t kSessionsPerPlugin = 4;
constexpr std::int32_t kBlocksPerSession = 48;
constexpr std::uint32_t kSilence = 0;
// Spreads the seed over sessions and plugins so that each gets its own sequence.
constexpr std::uint64_t kSessionStride = 0x9E3779B97F4A7C15ULL;

struct PinBuffer {
    const PinDescription* pin;
    std::unique_ptr<SampleBuffer> buffer;
};

bool isOutputPin(const PluginDescription& plugin, std::int32_t pinId, bool audio) {
    return pinId >= 0 && static_cast<std::size_t>(pinId) < plugin.pins.size() &&
           plugin.pins[static_cast<std::size_t>(pinId)].direction == PinDirection::Out &&
           plugin.pins[static_cast<std::size_t>(pinId)].isAudio() == audio;
}

std::string callProblem(const HostCall& call, const PluginDescription& plugin,
                        std::int32_t blockLength, bool consistent) {
    if (!call.duringPluginCall || !call.onPluginThread) {
        return "the host may be called only on the thread calling the plugin, during that call";
    }
    switch (call.operation) {
    case HostOperation::Reserved7:
        return "the reserved seventh operation was called";
    case HostOperation::FillSleepCountdown:
        return call.nullArgument ? "without a place for the count" : "";
    case HostOperation::SetPinStreaming:
        if (!isOutputPin(plugin, call.pinId, true)) {
            return "for a pin that is no audio output";
        }
        if (call.value != 0 && call.value != 1) {
            return "with a streaming flag other than 0 and 1";
        }
        break;
    case HostOperation::SetPinValue:
        if (!isOutputPin(plugin, call.pinId, false)) {
            return "for a pin that is no control output";
        }
        if (call.nullArgument) {
            return "without the value's bytes";
        }
        break;
    default:
        return "";
    }
    if (consistent && (call.position < 0 || call.position >= std::max(blockLength, 1))) {
        return "at position " + std::to_string(call.position) + ", outside the block of " +
               std::to_string(blockLength);
    }
    return "";
}

class Session {
public:
    Session(CheckedModule& checked, const CheckContext& context, const ProcessingOptions& options,
            const PluginDescription& plugin, std::uint64_t seed, std::int32_t session,
            ProcessingObservations& observations)
        : context_(context), options_(options), plugin_(plugin), random_(plugin, seed, session),
          observations_(observations), host_(std::make_unique<HostServices>()),
          hosted_(checked.factory(), *host_, plugin.id, Attachment::ByFactory) {
        for (const PinDescription& pin : plugin.pins) {
            if (pin.isAudio()) {
                buffers_.push_back(
                    {&pin, std::make_unique<SampleBuffer>(
                               static_cast<std::size_t>(random_.maxBlock()), options.placement)});
                hosted_.setBuffer(pin.id, buffers_.back().buffer->data());
            }
        }
        host_->takeCalls();
    }

    void run() {
        for (std::int32_t block = 0; block < kBlocksPerSession && observations_.fault.empty();
             ++block) {
            const std::int32_t length =
                block == 0 ? std::max(random_.nextLength(), 1) : random_.nextLength();
            const bool consistent = !options_.inconsistentEvents || random_.coin();
            EventList events = block == 0   ? random_.firstEvents()
                               : consistent ? random_.consistentEvents(length)
                                            : random_.inconsistentEvents(length);
            runBlock(block, length, events, consistent);
        }
    }

private:
    void runBlock(std::int32_t block, std::int32_t length, EventList& events, bool consistent) {
        host_->setCountdown(random_.nextCountdown());
        for (PinBuffer& entry : buffers_) {
            entry.buffer->fill(entry.pin->direction == PinDirection::Out ? kUntouchedPattern
                                                                         : kSilence);
        }
        const QxEventRecord* head = events.head();
        if (options_.countAllocations) {
            platform::startCountingAllocations();
        }
        std::optional<platform::MemoryFault> fault;
        if (options_.catchFaults) {
            fault = hosted_.processCatchingFaults(length, head);
        } else {
            hosted_.process(length, head);
        }
        const std::uint64_t allocations =
            options_.countAllocations ? platform::stopCountingAllocations() : 0;
        ++observations_.blocks;
        const std::string where = "block " + std::to_string(block) + " of \"" + plugin_.id +
                                  "\" (" + std::to_string(length) + " samples, " +
                                  std::to_string(events.size()) + " events)";
        if (allocations > 0 && observations_.allocations == 0) {
            observations_.firstAllocation = where;
        }
        observations_.allocations += allocations;
        if (fault) {
            reportFault(*fault, where);
            return;
        }
        inspectBuffers(length, where);
        inspectCalls(length, consistent, where);
    }

    void inspectBuffers(std::int32_t length, const std::string& where) {
        for (const PinBuffer& entry : buffers_) {
            const bool output = entry.pin->direction == PinDirection::Out;
            const std::string stray = entry.buffer->strayWrite(
                static_cast<std::size_t>(length), output ? kUntouchedPattern : kSilence);
            if (!stray.empty()) {
                observations_.strayWrites.add(entry.pin->name + ": " + stray + " in " + where);
            }
            if (!output) {
                continue;
            }
            for (std::int32_t i = 0; i < length; ++i) {
                const std::uint32_t pattern = patternOf(entry.buffer->data()[i]);
                if (pattern != kUntouchedPattern && !isFinitePattern(pattern)) {
                    observations_.nonFinitePatterns.insert(pattern);
                }
            }
        }
    }

    void reportFault(const platform::MemoryFault& fault, const std::string& where) {
        for (const PinBuffer& entry : buffers_) {
            const std::string guard = entry.buffer->guardFault(fault);
            if (!guard.empty()) {
                observations_.fault = entry.pin->name + ": " + guard + ", in " + where;
                return;
            }
        }
        char address[32];
        std::snprintf(address, sizeof address, "0x%llx",
                      static_cast<unsigned long long>(fault.address));
        observations_.fault = std::string("a memory fault at ") + address +
                              ", in none of the host's buffers, in " + where;
    }

    void inspectCalls(std::int32_t length, bool consistent, const std::string& where) {
        if (host_->lostCalls() > 0) {
            observations_.callProblems.add("more host calls than the host can record in " + where);
        }
        const auto calls = host_->takeCalls();
        if (context_.trace) {
            traceLine("      " + where);
        }
        for (const HostCall& call : calls) {
            const std::string text = describeCall(call, &plugin_);
            if (context_.trace) {
                traceLine("        -> host." + text);
            }
            const std::string problem = callProblem(call, plugin_, length, consistent);
            if (!problem.empty()) {
                observations_.callProblems.add(text + ": " + problem + ", in " + where);
            }
        }
    }

    const CheckContext& context_;
    const ProcessingOptions& options_;
    const PluginDescription& plugin_;
    RandomBlocks random_;
    ProcessingObservations& observations_;
    std::unique_ptr<HostServices> host_;
    std::vector<PinBuffer> buffers_; // outlives the plugin, which keeps their addresses
    HostedPlugin hosted_;
};

} // namespace

void Problems::add(const std::string& problem) {
    if (count++ == 0) {
        first = problem;
    }
}

std::string Problems::summary() const {
    return count > 1 ? first + " (and " + std::to_string(count - 1) + " more)" : first;
}

ProcessingObservations runProcessing(CheckedModule& checked, const CheckContext& context,
                                     const ProcessingOptions& options) {
    ProcessingObservations observations;
    std::uint64_t stream = 0;
    for (const PluginDescription& plugin : checked.description().plugins) {
        for (std::int32_t session = 0; session < kSessionsPerPlugin && observations.fault.empty();
             ++session) {
            const std::uint64_t seed = context.seed + kSessionStride * ++stream;
            Session(checked, context, options, plugin, seed, session, observations).run();
        }
    }
    return observations;
}

} // namespace qxhost::validate
