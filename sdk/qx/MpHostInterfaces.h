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

/// What IMpHostTiming reports: the rate the host runs the plugin at and the longest block it
/// hands to process. 16 bytes, the same on every platform the module is built for.
struct MpTiming {
    double sampleRate;         ///< samples per second, above 0
    std::int32_t longestBlock; ///< the most samples one process call is given, at least 1
    std::int32_t reserved;     ///< 0; room for the host to say more later
};

static_assert(sizeof(MpTiming) == 16);

/// The host's timing (kIidHostTiming). Not part of what every host offers: a plugin asks for it
/// through the host's queryInterface, after kIidHostAux and kIidHostServices, and only when it
/// wants the rate; a host that answers anything but ResultOk, or no interface, is never called
/// through it, and the plugin keeps its own assumption of the rate. A host that hands it out
/// promises that, whenever what getTiming reports changes, it calls the plugin's prepare
/// before the next process (prepare's argument stays unread), so that the plugin asks again.
/// The plugin holds one reference, taken by the query and released when it is destroyed.
class IMpHostTiming : public IMpUnknown {
public:
    /// Writes the current timing into *timing and answers ResultOk; ResultFail for a null
    /// place. Called only from inside an operation the host called on the plugin.
    virtual MpResult getTiming(MpTiming* timing) noexcept = 0;

protected:
    IMpHostTiming() = default;
    ~IMpHostTiming() = default;
};

} // namespace qx
