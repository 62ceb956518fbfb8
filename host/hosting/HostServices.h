#pragma once
// The host's side of the contract: the services a plugin calls, a record of every call, and
// the host's bookkeeping of references, streaming and sleep. Recording allocates nothing, so
// that a plugin's processing call can be watched for allocations of its own. A plugin may call
// from a thread of its own: every operation and every look at the record holds one lock, and
// such a call is recorded as made off the plugin's thread.

#include "qx_contract.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

namespace qxhost {

enum class HostOperation : std::uint8_t {
    QueryInterface,
    AddRef,
    Release,
    SetPinValue,
    SetPinStreaming,
    RequestSleep,
    Reserved7,
    FillSleepCountdown,
    AuxQueryInterface,
    AuxAddRef,
    AuxRelease,
    AuxOther,
    TimingAddRef,
    TimingRelease,
    GetTiming,
};

struct HostCall {
    HostOperation operation = HostOperation::QueryInterface;
    QxGuid iid{};               // queryInterface: the identifier asked for
    std::int32_t position = 0;  // setPinValue, setPinStreaming
    std::int32_t pinId = 0;     // setPinValue, setPinStreaming
    std::int32_t value = 0;     // streaming flag, value size, or the count written
    QxResult result = 0;        // what the host answered
    bool onPluginThread = true; // made on the thread that is calling into the plugin
    bool duringPluginCall = true;
    bool nullArgument = false; // fillSleepCountdown without a place, setPinValue without data
    // setPinValue: the value's first bytes, enough for any number a control pin carries, so
    // that what a plugin sends on its control outputs can be judged; zeros past its size.
    std::array<std::uint8_t, 8> data{};
};

// The calls recorded since the last take, and how many more were made than the record holds.
struct CallLog {
    std::vector<HostCall> calls;
    std::size_t lost = 0;
};

class HostServices {
public:
    static constexpr std::size_t kLogCapacity = 8192;

    HostServices();
    HostServices(const HostServices&) = delete;
    HostServices& operator=(const HostServices&) = delete;
    HostServices(HostServices&&) = delete;
    HostServices& operator=(HostServices&&) = delete;
    ~HostServices() = default;

    // What the host hands to the plugin: its identity, which answers both host identifiers.
    QxUnknown* identity() { return reinterpret_cast<QxUnknown*>(&services_); }

    // The count that fillSleepCountdown writes.
    void setCountdown(std::int32_t samples);
    // What the timing interface reports. Until this is called the host does not offer the
    // interface, as a host that knows only the contract. A plugin that holds it is to be
    // called through prepare after a change (timingHandedOut), before its next process.
    void setTiming(double sampleRate, std::int32_t longestBlock);
    bool timingHandedOut() const;

    // Marks a call into the plugin, so that host calls can be told apart by when and where
    // they are made. Nested scopes count once.
    class PluginCall {
    public:
        explicit PluginCall(HostServices& host);
        ~PluginCall();
        PluginCall(const PluginCall&) = delete;
        PluginCall& operator=(const PluginCall&) = delete;
        PluginCall(PluginCall&&) = delete;
        PluginCall& operator=(PluginCall&&) = delete;

    private:
        HostServices& host_;
    };

    // The calls recorded since the last take, in order, with the count of those the record had
    // no room for; both start again from nothing, so a count belongs to one block.
    CallLog takeCallLog();
    std::vector<HostCall> takeCalls() { return takeCallLog().calls; }
    // The calls made since the last take that the record had no room for.
    std::size_t lostCalls() const;

    // Sleep: set by requestSleep, cleared by the host when it wakes the plugin.
    bool sleepRequested() const;
    void wake();

    // Streaming state as the plugin last reported it; outputs start out streaming until told.
    bool isStreaming(std::int32_t pinId) const;

    // References the plugin holds on each host interface; below 0 means released too often.
    std::int32_t servicesReferences() const;
    std::int32_t auxReferences() const;
    std::int32_t timingReferences() const;
    std::int32_t servicesReleases() const;
    // The lowest number of references held at any time.
    std::int32_t lowestServicesReferences() const;
    std::int32_t lowestAuxReferences() const;

private:
    static constexpr std::size_t kTrackedPins = 256;

    struct ServicesView {
        const QxHostServicesOps* ops;
        HostServices* host;
    };
    struct AuxView {
        const void* ops;
        HostServices* host;
    };
    struct TimingView {
        const QxHostTimingOps* ops;
        HostServices* host;
    };

    static HostServices& of(void* view) { return *static_cast<ServicesView*>(view)->host; }
    static HostServices& ofAux(void* view) { return *static_cast<AuxView*>(view)->host; }
    static HostServices& ofTiming(void* view) { return *static_cast<TimingView*>(view)->host; }

    HostCall& record(HostOperation operation);
    QxResult answerQuery(const QxGuid* iid, void** out, HostOperation operation);

    static QxResult queryInterface(void* self, const QxGuid* iid, void** out);
    static std::int32_t addRef(void* self);
    static std::int32_t release(void* self);
    static QxResult setPinValue(void* self, std::int32_t position, std::int32_t pinId,
                                std::int32_t size, const void* data);
    static QxResult setPinStreaming(void* self, std::int32_t position, std::int32_t pinId,
                                    std::int32_t streaming);
    static QxResult requestSleep(void* self);
    static QxResult reserved7(void* self);
    static QxResult fillSleepCountdown(void* self, std::int32_t* countdown);
    static QxResult auxQueryInterface(void* self, const QxGuid* iid, void** out);
    static std::int32_t auxAddRef(void* self);
    static std::int32_t auxRelease(void* self);
    static QxResult auxOther(void* self);
    static QxResult timingQueryInterface(void* self, const QxGuid* iid, void** out);
    static std::int32_t timingAddRef(void* self);
    static std::int32_t timingRelease(void* self);
    static QxResult getTiming(void* self, QxTiming* timing);

    static const QxHostServicesOps kServicesOps;
    static const QxHostTimingOps kTimingOps;

    mutable std::mutex lock_;
    ServicesView services_;
    AuxView aux_;
    TimingView timing_;
    QxTiming timingValue_{};
    std::int32_t timingReferences_ = 0;
    bool timingOffered_ = false;
    bool timingHandedOut_ = false;
    std::array<HostCall, kLogCapacity> log_{};
    HostCall overflow_{};
    std::size_t logged_ = 0;
    std::size_t lost_ = 0;
    std::int32_t countdown_ = 0;
    bool sleepRequested_ = false;
    std::array<std::int8_t, kTrackedPins> streaming_{};
    std::int32_t servicesReferences_ = 0;
    std::int32_t auxReferences_ = 0;
    std::int32_t servicesReleases_ = 0;
    std::int32_t lowestServicesReferences_ = 0;
    std::int32_t lowestAuxReferences_ = 0;
    int pluginCallDepth_ = 0;
    std::uint64_t pluginThread_ = 0;
};

} // namespace qxhost
