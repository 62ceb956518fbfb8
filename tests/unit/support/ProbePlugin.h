#pragma once
// A test-only plugin on the framework's bases that records every routine call (with its
// sample count, blockPosition and segmentEndsBlock) and every hook, and lets a test reach
// the framework's state; and a pin that records every operation made on it.

#include "MpBase2.h"
#include "MpPinBase.h"
#include "support/Journal.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace qx::unit {

// Sleep policies a test gives the plugin.
inline constexpr std::int32_t kSleepWhenSilent = -1;
inline constexpr std::int32_t kSleepAlways = 1;
inline constexpr std::int32_t kSleepNever = 0;

class ProbePlugin : public MpBase2 {
public:
    // The journal must outlive the plugin; null records nothing.
    explicit ProbePlugin(Journal* sink = nullptr) : journal(sink) {}

    // Work routines. Each records its call, then runs workAction when set.
    void workA(std::int32_t sampleCount) noexcept;
    void workB(std::int32_t sampleCount) noexcept;
    // Allocates on every call: shows that the allocation counter sees through process.
    void workAllocating(std::int32_t sampleCount) noexcept;

    // Pin handlers: record the event and the handler.
    void handlerOne(const MpEventRecord* event);
    void handlerTwo(const MpEventRecord* event);

    // Hooks: record, then do what the framework does (and the configured action).
    void onPinsChanged() noexcept override;
    void onStartEvent() noexcept override;
    void onOutputStreamingChanged(bool isStreaming) noexcept override;

    // Run inside the hooks and routines after recording; set before processing.
    std::function<void()> pinsChangedAction;
    std::function<void(std::int32_t sampleCount)> workAction;

    // The framework's state, for the test.
    ProcessRoutine active() const noexcept { return activeRoutine; }
    ProcessRoutine work() const noexcept { return workRoutine; }
    void setActive(ProcessRoutine routine) noexcept { activeRoutine = routine; }
    void setWork(ProcessRoutine routine) noexcept { workRoutine = routine; }
    // Makes routine both the work and the active routine: the Working state.
    void startWorking(ProcessRoutine routine) noexcept { activeRoutine = workRoutine = routine; }
    std::int32_t position() const noexcept { return blockPosition; }
    void setPosition(std::int32_t value) noexcept { blockPosition = value; }
    std::int32_t countdown() const noexcept { return sleepCountdown; }
    void setCountdown(std::int32_t value) noexcept { sleepCountdown = value; }
    std::int32_t streamingCount() const noexcept { return streamingOutputCount; }
    void setStreamingCount(std::int32_t value) noexcept { streamingOutputCount = value; }
    std::int32_t policy() const noexcept { return sleepPolicy; }
    void setPolicy(std::int32_t value) noexcept { sleepPolicy = value; }
    using MpPluginBase::setSleepPolicy;
    bool endsBlock() const noexcept { return segmentEndsBlock; }
    IMpHostServices* attachedHost() const noexcept { return host; }
    IMpHostAux* attachedAux() const noexcept { return hostAux; }
    std::size_t registrySize() const noexcept { return pins.size(); }

protected:
    ~ProbePlugin() override;
    void record(Entry entry) const noexcept;

private:
    void recordRoutine(Routine which, std::int32_t sampleCount) noexcept;

    Journal* journal;
};

inline const PinHandler kHandlerOne = static_cast<PinHandler>(&ProbePlugin::handlerOne);
inline const PinHandler kHandlerTwo = static_cast<PinHandler>(&ProbePlugin::handlerTwo);

// Releases the creator's reference at the end of a test, unless the test took it over.
struct ReleaseReference {
    void operator()(MpPluginBase* plugin) const noexcept { plugin->release(); }
};
template <class Plugin = ProbePlugin> using PluginRef = std::unique_ptr<Plugin, ReleaseReference>;

template <class Plugin = ProbePlugin, class... Args> PluginRef<Plugin> makePlugin(Args&&... args) {
    return PluginRef<Plugin>(new Plugin(std::forward<Args>(args)...));
}

class ProbePin final : public MpPinBase {
public:
    // tag names the pin in the journal, whatever id it is given.
    ProbePin(Journal& sink, std::int32_t pinTag, std::int32_t directionCode,
             PinHandler handlerByDefault = nullptr)
        : journal(sink), tag(pinTag), pinDirection(directionCode),
          pinDefaultHandler(handlerByDefault) {}

    void setBuffer(float* buffer) noexcept override;
    void beforeEvent(const MpEventRecord* event) noexcept override;
    // Records, then does what every pin does: calls the handler.
    void onEvent(const MpEventRecord* event) noexcept override;
    void afterEvent(const MpEventRecord* event) noexcept override;
    std::int32_t datatype() const noexcept override;
    std::int32_t direction() const noexcept override;
    PinHandler defaultHandler() const noexcept override;
    void announceInitialState() noexcept override;

    float* lastBuffer = nullptr;

private:
    void record(Call call, const MpEventRecord* event) const noexcept;

    Journal& journal;
    std::int32_t tag;
    std::int32_t pinDirection;
    PinHandler pinDefaultHandler;
};

} // namespace qx::unit
