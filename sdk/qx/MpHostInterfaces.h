#pragma once
/// @file
/// The host's interfaces, as the module calls them. The module calls the host only from inside
/// an operation that the host called on it, on that call's thread.

#include "qx/MpUnknown.h"

#include <cstdint>

namespace qx {

/// The host's services (kIidHostServices), through which pins report to the host.
class IMpHostServices : public IMpUnknown {
public:
    /// Called by an output control pin announcing its value; data points to size value bytes,
    /// borrowed for the call. The result is not read.
    virtual MpResult setPinValue(std::int32_t position, std::int32_t pinId, std::int32_t size,
                                 const void* data) noexcept = 0;
    /// Called by an audio output pin on every setStreamingState; streaming is 0 or 1.
    /// The result is not read.
    virtual MpResult setPinStreaming(std::int32_t position, std::int32_t pinId,
                                     std::int32_t streaming) noexcept = 0;
    /// Called from the block's last segment once the sleep countdown is spent.
    virtual MpResult requestSleep() noexcept = 0;
    /// Never called by the module; its signature is the host's business.
    virtual MpResult reserved7() noexcept = 0;
    /// Called right before each setPinStreaming with streaming 0: the host stores into
    /// *countdown (the plugin's own field) how many samples to produce before sleeping.
    virtual MpResult fillSleepCountdown(std::int32_t* countdown) noexcept = 0;

protected:
    IMpHostServices() = default;
    ~IMpHostServices() = default;
};

/// Fetched at attachment and kept; the module calls nothing of it and never releases it.
class IMpHostAux : public IMpUnknown {
protected:
    IMpHostAux() = default;
    ~IMpHostAux() = default;
};

} // namespace qx
