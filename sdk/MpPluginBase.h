#pragma once
/// @file
/// The base of every plugin: one object seen by the host through four views that share one
/// reference count, its attachment to the host, and the registry of its numbered pins.
/// Nothing here is synchronised: the host calls a plugin from one thread at a time.

#include "MpPluginViews.h"
#include "MpSleepPolicy.h"
#include "qx/MpHostInterfaces.h"

#include <cstdint>
#include <map>
#include <vector>

namespace qx {

class MpPinBase;
class MpPluginBase;

/// A plugin method that a pin calls on its owner with the event it was given; null for none.
using PinHandler = void (MpPluginBase::*)(const MpEventRecord* event);

/// The host-facing part of every plugin: identity and reference count across its four views,
/// attachment to the host, the pin registry, and the state that block processing and the pins
/// share.
class MpPluginBase : public MpPluginView,
                     public MpPlugin2View,
                     public IoldSchoolInitialisation,
                     public IMpLegacyInitialization {
public:
    MpPluginBase() = default;
    MpPluginBase(const MpPluginBase&) = delete;
    MpPluginBase& operator=(const MpPluginBase&) = delete;
    MpPluginBase(MpPluginBase&&) = delete;
    MpPluginBase& operator=(MpPluginBase&&) = delete;

    // IMpUnknown, for all views
    MpResult queryInterface(const MpGuid* iid, void** out) noexcept override;
    std::int32_t addRef() noexcept override;
    std::int32_t release() noexcept override;

    // IMpPlugin2, IoldSchoolInitialisation and IMpLegacyInitialization
    MpResult setHost(IMpUnknown* hostUnknown) noexcept override;

    // IMpPlugin and IMpPlugin2. process is the derived class's: one override serves both
    // tables, so a call through IMpPlugin runs what a call through IMpPlugin2 runs.
    MpResult prepare(const void* context) noexcept override;
    MpResult setBuffer(std::int32_t pinId, float* buffer) noexcept override;

    /// The pin registry. Registration happens in the derived constructor, before the host can
    /// call the plugin; it may throw std::bad_alloc, and registerPin std::overflow_error when
    /// no id is left above the largest one.
    void registerPin(MpPinBase& pin, PinHandler handler = nullptr);
    void registerPinWithId(std::int32_t id, MpPinBase& pin, PinHandler handler = nullptr);
    /// The pin registered under exactly id, or null. Ids from 0 up without a gap, the ones
    /// registerPin gives, are found by index; any other id in the ordered registry.
    MpPinBase* findPin(std::int32_t id) const noexcept {
        const auto index = static_cast<std::uint32_t>(id);
        if (index < pinsByIndexCount) {
            MpPinBase* const pin = pinsByIndex[index];
            if (pin == nullptr) {
                __builtin_unreachable(); // the index holds registered pins only
            }
            return pin;
        }
        return findPinOutsideIndex(id);
    }

    /// Hooks, in this order after destruction. onOutputStreamingChanged is called by an audio
    /// output pin whose streaming flag flips.
    /// Out of line, so that block processing calls the hook straight through the table: a
    /// compiler that saw the empty body would first test for it, which costs every plugin
    /// that has a hook of its own.
    virtual void onPinsChanged() noexcept;
    virtual void onOutputStreamingChanged(bool isStreaming) noexcept = 0;
    virtual void onStartEvent() noexcept;

protected:
    /// Chooses when the plugin may sleep (SleepPolicy::Automatic unless set). Meant for the
    /// plugin's constructor. Set later, a policy that lets the plugin sleep while an output
    /// streams takes effect at the next change of an output's streaming state; one that keeps
    /// it awake, at the countdown's next turn that can produce samples (before any is produced).
    void setSleepPolicy(SleepPolicy policy) noexcept {
        sleepPolicy = static_cast<std::int32_t>(policy);
    }

    /// Destroyed only through release; frees the registry, then releases the host once.
    virtual ~MpPluginBase();

    /// The two sides of pairedEntry call each other under reentryGuard. A plugin overrides one
    /// of them to receive the calls made through either interface.
    std::int32_t pairedEntryOfPlugin(std::int32_t selector, std::int32_t index, std::intptr_t value,
                                     void* data) noexcept override;
    std::int32_t pairedEntryOfPlugin2(std::int32_t selector, std::int32_t index,
                                      std::intptr_t value, void* data) noexcept override;

private:
    friend class MpPinBase;
    std::int32_t refCount = 1;

protected:
    IMpHostServices* host = nullptr; ///< counted, released at destruction
    IMpHostAux* hostAux = nullptr;   ///< kept as answered, never used or released
    std::map<std::int32_t, MpPinBase*> pins;
    std::int32_t blockPosition = 0;
    std::int32_t sleepCountdown = 0;
    std::int32_t streamingOutputCount = 0;
    /// A SleepPolicy: -1 may sleep when no output streams; 1 always; anything else never.
    std::int32_t sleepPolicy = static_cast<std::int32_t>(SleepPolicy::Automatic);
    bool segmentEndsBlock = true;

private:
    MpPinBase* findPinOutsideIndex(std::int32_t id) const noexcept;
    /// Extends the index over the registered ids that now follow it without a gap.
    void extendPinIndex();

    bool reentryGuard = false;
    /// The registry's entries 0, 1, 2 ... up to the first id not registered: what process
    /// looks up for every pin event in every pass, in a step that does not grow with the
    /// number of pins. Filled during registration; its count and data are kept beside it.
    std::vector<MpPinBase*> pinIndex;
    MpPinBase* const* pinsByIndex = nullptr;
    std::uint32_t pinsByIndexCount = 0;
};

} // namespace qx
