#pragma once
// A host that records every call the module makes into it, notes whether the call came while
// the host was inside a call into the module, and answers the sleep countdown from a list.

#include "qx/MpHostInterfaces.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace qx::fuzz {

enum class HostOp : std::uint8_t {
    QueryInterface,
    AddRef,
    Release,
    SetPinValue,
    SetPinStreaming,
    RequestSleep,
    Reserved7,
    FillSleepCountdown,
};

struct HostCall {
    HostOp op = HostOp::RequestSleep;
    bool insideModuleCall = false;
    std::int32_t position = 0; // setPinValue, setPinStreaming
    std::int32_t pinId = 0;    // setPinValue, setPinStreaming
    std::int32_t value = 0;    // the streaming flag, or setPinValue's byte count
};

class RecordingHost final : public IMpHostServices, public IMpHostAux {
public:
    RecordingHost() { calls.reserve(kExpectedCalls); }
    ~RecordingHost() = default;
    RecordingHost(const RecordingHost&) = delete;
    RecordingHost& operator=(const RecordingHost&) = delete;
    RecordingHost(RecordingHost&&) = delete;
    RecordingHost& operator=(RecordingHost&&) = delete;

    // What the module is handed as the host.
    IMpUnknown* unknown() noexcept { return static_cast<IMpHostServices*>(this); }

    // Refusing kIidHostServices leaves an attached plugin without services.
    void setRefusesServices(bool refuse) noexcept { refusesServices = refuse; }
    // Answers of fillSleepCountdown, used in turn; none answers 0.
    void setCountdownAnswers(std::span<const std::int32_t> answers);
    // Marks the span of a call into the module (nesting allowed).
    void enterModule() noexcept { ++moduleCallDepth; }
    void leaveModule() noexcept { --moduleCallDepth; }

    std::span<const HostCall> trace() const noexcept { return calls; }
    void clearTrace() noexcept { calls.clear(); }

    // IMpUnknown, for both views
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
    static constexpr std::size_t kExpectedCalls = 256;

    void record(HostOp op, std::int32_t position = 0, std::int32_t pinId = 0,
                std::int32_t value = 0) noexcept;

    std::vector<HostCall> calls;
    std::vector<std::int32_t> countdownAnswers;
    std::size_t nextAnswer = 0;
    int moduleCallDepth = 0;
    std::int32_t references = 1;
    bool refusesServices = false;
};

// Brackets one call into the module.
class ModuleCall {
public:
    explicit ModuleCall(RecordingHost& calledHost) noexcept : host(calledHost) {
        host.enterModule();
    }
    ~ModuleCall() { host.leaveModule(); }
    ModuleCall(const ModuleCall&) = delete;
    ModuleCall& operator=(const ModuleCall&) = delete;
    ModuleCall(ModuleCall&&) = delete;
    ModuleCall& operator=(ModuleCall&&) = delete;

private:
    RecordingHost& host;
};

} // namespace qx::fuzz
