#include "BenchHost.h"

namespace qxbench {

qx::MpResult BenchHostAux::queryInterface(const qx::MpGuid* iid, void** out) noexcept {
    *out = nullptr;
    if (*iid == qx::kIidHostAux) {
        *out = this;
        return qx::ResultOk;
    }
    return qx::ResultUnavailable;
}

qx::MpResult BenchHost::queryInterface(const qx::MpGuid* iid, void** out) noexcept {
    *out = nullptr;
    if (*iid == qx::kIidHostServices || *iid == qx::kIidUnknown) {
        *out = static_cast<qx::IMpHostServices*>(this);
        addRef();
        return qx::ResultOk;
    }
    if (*iid == qx::kIidHostAux) {
        *out = &aux;
        return qx::ResultOk;
    }
    return qx::ResultUnavailable;
}

qx::MpResult BenchHost::setPinValue(std::int32_t /*position*/, std::int32_t /*pinId*/,
                                    std::int32_t /*size*/, const void* /*data*/) noexcept {
    return qx::ResultOk;
}

qx::MpResult BenchHost::setPinStreaming(std::int32_t /*position*/, std::int32_t /*pinId*/,
                                        std::int32_t streaming) noexcept {
    streamingReported = streaming;
    return qx::ResultOk;
}

qx::MpResult BenchHost::requestSleep() noexcept {
    ++sleeps;
    return qx::ResultOk;
}

qx::MpResult BenchHost::reserved7() noexcept {
    return qx::ResultOk;
}

qx::MpResult BenchHost::fillSleepCountdown(std::int32_t* countdown) noexcept {
    *countdown = countdownToGive;
    return qx::ResultOk;
}

} // namespace qxbench
