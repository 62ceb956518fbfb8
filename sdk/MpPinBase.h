#pragma once
/// @file
/// The base of every pin: one numbered connection between a plugin and the host. Pins are
/// members of their plugin; the plugin's registry refers to them without owning them.

#include "MpPluginBase.h"
#include "qx/MpEventRecord.h"

#include <cstdint>

namespace qx {

/// Position argument that stands for the owner's current blockPosition.
inline constexpr std::int32_t kAtBlockPosition = -1;

/// The base of every pin. A plugin declares its pins as members and registers them in its
/// constructor; registration gives each its id, its owner and its handler.
class MpPinBase {
public:
    MpPinBase() = default;
    MpPinBase(const MpPinBase&) = delete;
    MpPinBase& operator=(const MpPinBase&) = delete;
    MpPinBase(MpPinBase&&) = delete;
    MpPinBase& operator=(MpPinBase&&) = delete;

    /// Operations in this order. All run on the thread that is calling into the owner.
    virtual ~MpPinBase() = default;
    /// The host's sample memory for this pin, borrowed; handed on by the owner's setBuffer.
    virtual void setBuffer(float* buffer) noexcept = 0;
    /// The three passes of one sample position, each given the host's event record.
    virtual void beforeEvent(const MpEventRecord* event) noexcept;
    virtual void onEvent(const MpEventRecord* event) noexcept;
    virtual void afterEvent(const MpEventRecord* event) noexcept;
    virtual std::int32_t datatype() const noexcept = 0;
    virtual std::int32_t direction() const noexcept = 0;
    virtual PinHandler defaultHandler() const noexcept = 0;
    /// Called for output pins on each start event.
    virtual void announceInitialState() noexcept = 0;

    /// Sends a value to the host at position (kAtBlockPosition: the owner's blockPosition).
    /// Skipped, with ResultFail, while the pin is unregistered or its owner has no host.
    MpResult sendValueToHost(std::int32_t size, const void* data,
                             std::int32_t position = kAtBlockPosition) noexcept;

    std::int32_t id() const noexcept { return pinId; }
    MpPluginBase* ownerPlugin() const noexcept { return owner; }
    PinHandler pinHandler() const noexcept { return handler; }
    /// False for a pin whose onEvent would do nothing: the base's onEvent, final in the pin's
    /// class, and no handler. Resolved at registration; block processing then passes the pin
    /// over in the second pass.
    bool takesSecondPass() const noexcept { return secondPass; }

protected:
    /// A pin class that makes onEvent final as the base's says so through this constructor.
    struct BaseOnEvent {};
    explicit MpPinBase(BaseOnEvent /*final*/) noexcept : onEventIsBase(true) {}

    /// What the pins reach of their owner; only valid while registered.
    /// Inline: they sit on the path of every pin event.
    std::int32_t resolvePosition(std::int32_t position) const noexcept {
        return position == kAtBlockPosition && owner != nullptr ? owner->blockPosition : position;
    }
    IMpHostServices* ownerHost() const noexcept { return owner != nullptr ? owner->host : nullptr; }
    std::int32_t* ownerSleepCountdown() const noexcept {
        return owner != nullptr ? &owner->sleepCountdown : nullptr;
    }
    void notifyOwnerStreaming(bool isStreaming) const noexcept {
        if (owner != nullptr) {
            owner->onOutputStreamingChanged(isStreaming);
        }
    }

private:
    friend class MpPluginBase; ///< registration writes the three fields
    std::int32_t pinId = -1;
    MpPluginBase* owner = nullptr;
    PinHandler handler = nullptr;
    bool onEventIsBase = false;
    bool secondPass = true;
};

} // namespace qx
