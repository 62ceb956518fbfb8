#include "MpPinBase.h"

namespace qx {

void MpPinBase::beforeEvent(const MpEventRecord* /*event*/) noexcept {}

void MpPinBase::onEvent(const MpEventRecord* event) noexcept {
    if (handler == nullptr || owner == nullptr) {
        return;
    }
    (owner->*handler)(event);
}

void MpPinBase::afterEvent(const MpEventRecord* /*event*/) noexcept {}

MpResult MpPinBase::sendValueToHost(std::int32_t size, const void* data,
                                    std::int32_t position) noexcept {
    IMpHostServices* const services = ownerHost();
    if (services == nullptr) {
        return ResultFail;
    }
    return services->setPinValue(resolvePosition(position), pinId, size, data);
}

std::int32_t MpPinBase::resolvePosition(std::int32_t position) const noexcept {
    if (position == kAtBlockPosition && owner != nullptr) {
        return owner->blockPosition;
    }
    return position;
}

IMpHostServices* MpPinBase::ownerHost() const noexcept {
    return owner != nullptr ? owner->host : nullptr;
}

std::int32_t* MpPinBase::ownerSleepCountdown() const noexcept {
    return owner != nullptr ? &owner->sleepCountdown : nullptr;
}

void MpPinBase::notifyOwnerStreaming(bool isStreaming) const noexcept {
    if (owner != nullptr) {
        owner->onOutputStreamingChanged(isStreaming);
    }
}

} // namespace qx
