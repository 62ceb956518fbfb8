#pragma once
// A host written from the module's side of the contract: it answers the plugin's attachment
// queries, records every call the module makes on it in order with its arguments, and writes
// a configurable count at each fillSleepCountdown.

#include "qx/MpGuid.h"
#include "qx/MpHostInterfaces.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qx::test {

enum class HostOperation {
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
};

struct HostCall {
    HostOperation operation;
    MpGuid iid{};                      // QueryInterface
    std::int32_t position = 0;         // SetPinValue, SetPinStreaming
    std::int32_t pinId = 0;            // SetPinValue, SetPinStreaming
    std::int32_t value = 0;            // SetPinValue: size; SetPinStreaming: streaming
    std::int32_t* countdown = nullptr; // FillSleepCountdown
};

// One line per call, e.g. "setPinStreaming(0, 1, 1)", so a mismatch reads as a trace.
std::string describe(const HostCall& call);

class RecordingHost;

// The host's second interface: the module fetches it and must never call it.
class RecordingHostAux final : public IMpHostAux {
public:
    explicit RecordingHostAux(RecordingHost& host) noexcept : owner(host) {}
    ~RecordingHostAux() = default;

    MpResult queryInterface(const MpGuid* iid, void** out) noexcept override;
    std::int32_t addRef() noexcept override;
    std::int32_t release() noexcept override;

private:
    RecordingHost& owner;
};

class RecordingHost final : public IMpHostServices {
public:
    RecordingHost() = default;
    ~RecordingHost() = default;

    // The count written at every later fillSleepCountdown.
    void setSleepCountdown(std::int32_t count) noexcept { sleepCountdown = count; }

    const std::vector<HostCall>& calls() const noexcept { return log; }
    std::vector<std::string> trace() const;
    void clear() noexcept { log.clear(); }

    // References the module holds on the services interface and on the aux interface, as
    // counted from the answers to queryInterface and the module's addRef and release calls.
    std::int32_t servicesReferences() const noexcept { return servicesRefs; }
    std::int32_t auxReferences() const noexcept { return auxRefs; }

    IMpUnknown* asUnknown() noexcept { return this; }

    // IMpUnknown
    MpResult queryInterface(const MpGuid* iid, void** out) noexcept override;
    std::int32_t addRef() noexcept override;
    std::int32_t release() noexcept override;

    // IMpHostServices
    MpResult setPinValue(std::int32_t position, std::int32_t pinId, std::int32_t size,
                         const void* data) noexcept override;
    MpResult setPinStreaming(std::int32_t position, std::int32_t pinId,
                             std::int32_t streaming) noexcept override;
    MpResult requestSleep() noexcept override;
    MpResult reserved7() noexcept override;
    MpResult fillSleepCountdown(std::int32_t* countdown) noexcept override;

private:
    friend class RecordingHostAux;
    void record(const HostCall& call) noexcept;

    RecordingHostAux aux{*this};
    std::vector<HostCall> log;
    std::int32_t sleepCountdown = 0;
    std::int32_t servicesRefs = 0;
    std::int32_t auxRefs = 0;
};

} // namespace qx::test
