#pragma once
// A host that records every call the module makes on it, in order, and answers
// queryInterface as the test configures it. Its second interface records any call at all,
// since the module must never call it.

#include "qx/MpHostInterfaces.h"
#include "support/Journal.h"

#include <cstdint>

namespace qx::unit {

class RecordingAux final : public IMpHostAux {
public:
    explicit RecordingAux(Journal& sink) : journal(sink) {}
    MpResult queryInterface(const MpGuid* iid, void** out) noexcept override;
    std::int32_t addRef() noexcept override;
    std::int32_t release() noexcept override;

private:
    Journal& journal;
};

class RecordingHost final : public IMpHostServices {
public:
    explicit RecordingHost(Journal& sink) : journal(sink), aux(sink) {}

    // What queryInterface answers. A refused identifier gets null and the configured code.
    bool offersServices = true;
    bool offersAux = true;
    MpResult refusal = ResultUnavailable;
    // What fillSleepCountdown writes.
    std::int32_t countdownToFill = 0;

    // References the host holds out: those its queryInterface handed out, plus the module's
    // addRef calls, less its release calls.
    std::int32_t outstandingReferences() const noexcept { return references; }
    IMpHostAux* auxInterface() noexcept { return &aux; }
    IMpHostServices* servicesInterface() noexcept { return this; }
    IMpUnknown* unknown() noexcept { return this; }
    // The data pointer of the last setPinValue.
    const void* lastValueData() const noexcept { return valueData; }

    MpResult queryInterface(const MpGuid* iid, void** out) noexcept override;
    std::int32_t addRef() noexcept override;
    std::int32_t release() noexcept override;
    MpResult setPinValue(std::int32_t position, std::int32_t pinId, std::int32_t size,
                         const void* data) noexcept override;
    MpResult setPinStreaming(std::int32_t position, std::int32_t pinId,
                             std::int32_t streaming) noexcept override;
    MpResult requestSleep() noexcept override;
    MpResult reserved7() noexcept override;
    MpResult fillSleepCountdown(std::int32_t* countdown) noexcept override;

private:
    void record(Entry entry) noexcept;

    Journal& journal;
    RecordingAux aux;
    std::int32_t references = 0;
    const void* valueData = nullptr;
};

} // namespace qx::unit
