#pragma once
// The host side of the benchmarks: answers the plugin's two queries at attachment, writes a
// chosen sleep countdown when asked, and counts what the plugin tells it. It lives on the
// benchmark's stack; its reference count is only tracked, never acted on. Given a log, it
// also writes down every call the plugin makes, with its arguments, for the comparison of
// Nanfall with the floor; measured runs have none.

#include "qx/MpHostInterfaces.h"

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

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

// One line a host call, in the order the plugin made them.
using HostLog = std::vector<std::string>;

class BenchHost final : public qx::IMpHostServices {
public:
    explicit BenchHost(std::int32_t countdown, HostLog* log = nullptr) noexcept
        : countdownToGive(countdown), calls(log) {}
    ~BenchHost() = default;
    BenchHost(const BenchHost&) = delete;
    BenchHost& operator=(const BenchHost&) = delete;
    BenchHost(BenchHost&&) = delete;
    BenchHost& operator=(BenchHost&&) = delete;

    qx::MpResult queryInterface(const qx::MpGuid* iid, void** out) noexcept override;
    std::int32_t addRef() noexcept override;
    std::int32_t release() noexcept override;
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
    // Adds a line of the host's own (what a block wrote) to the log, if there is one.
    void note(const std::string& line) noexcept { record(line.c_str()); }

private:
    // Inline, so that a measured run, which has no log, pays one test per host call for it.
    void record(const char* line) noexcept {
        if (calls != nullptr) {
            store(line);
        }
    }
    void store(const char* line) noexcept;

    BenchHostAux aux;
    std::int32_t countdownToGive;
    HostLog* calls;
    std::int32_t references = 1;
    std::int32_t streamingReported = -1;
    std::int64_t sleeps = 0;
};

} // namespace qxbench
