/*
 * Answers the plugin's calls as a host would, keeping just enough state for a benchmark to check
 * afterwards. Attachment goes through queryInterface, which hands out the host itself or its aux
 * member; streaming reports, sleep requests and reference changes then update plain fields. With a
 * log attached, each call on the host adds one text line before it takes effect, while calls on
 * the aux object add none.
 */
#include "BenchHost.h"

#include <cstdio>

namespace qxbench {

namespace {

const char* interfaceName(const qx::MpGuid& iid) noexcept {
    if (iid == qx::kIidHostServices) {
        return "host services";
    }
    if (iid == qx::kIidHostAux) {
        return "host aux";
    }
    if (iid == qx::kIidUnknown) {
        return "unknown";
    }
    return "other";
}

// Room for the longest line below.
constexpr std::size_t kLineRoom = 96;

} // namespace

qx::MpResult BenchHostAux::queryInterface(const qx::MpGuid* iid, void** out) noexcept {
    *out = nullptr;
    if (*iid == qx::kIidHostAux) {
        *out = this;
        return qx::ResultOk;
    }
    return qx::ResultUnavailable;
}

void BenchHost::store(const char* line) noexcept {
    try {
        calls->emplace_back(line);
    } catch (...) {
        calls->clear(); // out of memory in a comparison run: the comparison fails
        calls->emplace_back("log lost");
    }
}

qx::MpResult BenchHost::queryInterface(const qx::MpGuid* iid, void** out) noexcept {
    // Tested here as well as in record(), so that a run without a log skips the formatting too.
    if (calls != nullptr) {
        char line[kLineRoom];
        std::snprintf(line, sizeof line, "queryInterface %s", interfaceName(*iid));
        record(line);
    }
    *out = nullptr;
    if (*iid == qx::kIidHostServices || *iid == qx::kIidUnknown) {
        *out = static_cast<qx::IMpHostServices*>(this);
        // Counted directly, since addRef() would log a call the plugin never made. One query and
        // one release take the count from 1 to 2 and back.
        ++references;
        return qx::ResultOk;
    }
    // Not counted: aux is a member of this host, and its own addRef and release only answer 1.
    if (*iid == qx::kIidHostAux) {
        *out = &aux;
        return qx::ResultOk;
    }
    return qx::ResultUnavailable;
}

std::int32_t BenchHost::addRef() noexcept {
    record("addRef");
    return ++references;
}

std::int32_t BenchHost::release() noexcept {
    record("release");
    return --references;
}

qx::MpResult BenchHost::setPinValue(std::int32_t position, std::int32_t pinId, std::int32_t size,
                                    const void* /*data*/) noexcept {
    if (calls != nullptr) {
        char line[kLineRoom];
        std::snprintf(line, sizeof line, "setPinValue %d %d %d", position, pinId, size);
        record(line);
    }
    return qx::ResultOk;
}

qx::MpResult BenchHost::setPinStreaming(std::int32_t position, std::int32_t pinId,
                                        std::int32_t streaming) noexcept {
    if (calls != nullptr) {
        char line[kLineRoom];
        std::snprintf(line, sizeof line, "setPinStreaming %d %d %d", position, pinId, streaming);
        record(line);
    }
    streamingReported = streaming;
    return qx::ResultOk;
}

qx::MpResult BenchHost::requestSleep() noexcept {
    record("requestSleep");
    ++sleeps;
    return qx::ResultOk;
}

qx::MpResult BenchHost::reserved7() noexcept {
    record("reserved7");
    return qx::ResultOk;
}

// Gives the same value at every call until giveCountdown() changes it; the host never counts it
// down itself.
qx::MpResult BenchHost::fillSleepCountdown(std::int32_t* countdown) noexcept {
    record("fillSleepCountdown");
    *countdown = countdownToGive;
    return qx::ResultOk;
}

} // namespace qxbench
