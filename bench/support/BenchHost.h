#pragma once
// The host side of the benchmarks: answers the plugin's two queries at attachment, writes a
// chosen sleep countdown when asked, and counts what the plugin tells it. It lives on the
// benchmark's stack; its reference count is only tracked, never acted on.

#include "qx/MpHostInterfaces.h"

#include <cstdint>
#include <limits>

namespace qxbench {

// A countdown that outlasts any run of blocks between two refills.
inline constexpr std::int32_t kEndlessCountdown = std::numeric_limits<std::int32_t>::max();

class BenchHostAux final : public qx::IMpHostAux {
public:
    BenchHostAux() = default;
    ~BenchHostAux() = default;
    BenchHostAux(const BenchHostAux&) = delete;
    BenchHostAux& operator=(const BenchHostAux&) = delete;
    BenchHostAux(BenchHostAux&&) = delete;
    BenchHostAux& operator=(BenchHostAux&&) = delete;

    qx::MpResult queryInterface(const qx::MpGuid* iid, void** out) noexcept override;
    std::int32_t addRef() noexcept override { return 1; }
    std::int32_t release() noexcept override { return 1; }
};

class BenchHost final : public qx::IMpHostServices {
public:
    explicit BenchHost(std::int32_t countdown) noexcept : countdownToGive(countdown) {}
    ~BenchHost() = default;
    BenchHost(const BenchHost&) = delete;
    BenchHost& operator=(const BenchHost&) = delete;
    BenchHost(BenchHost&&) = delete;
    BenchHost& operator=(BenchHost&&) = delete;

    qx::MpResult queryInterface(const qx::MpGuid* iid, void** out) noexcept override;
    std::int32_t addRef() noexcept override { return ++references; }
    std::int32_t release() noexcept override { return --references; }
    qx::MpResult setPinValue(std::int32_t position, std::int32_t pinId, std::int32_t size,
                             const void* data) noexcept override;
    qx::MpResult setPinStreaming(std::int32_t position, std::int32_t pinId,
                                 std::int32_t streaming) noexcept override;
    qx::MpResult requestSleep() noexcept override;
    qx::MpResult reserved7() noexcept override;
    qx::MpResult fillSleepCountdown(std::int32_t* countdown) noexcept override;

    void giveCountdown(std::int32_t countdown) noexcept { countdownToGive = countdown; }
    std::int32_t countdownGiven() const noexcept { return countdownToGive; }
    std::int64_t sleepRequests() const noexcept { return sleeps; }
    std::int32_t lastStreaming() const noexcept { return streamingReported; }
    std::int32_t referenceCount() const noexcept { return references; }

private:
    BenchHostAux aux;
    std::int32_t countdownToGive;
    std::int32_t references = 1;
    std::int32_t streamingReported = -1;
    std::int64_t sleeps = 0;
};

} // namespace qxbench
