/*
 * Routes a pin's events to its owner's handler and its outgoing values to the owner's host; the
 * passes before and after do nothing unless overridden.
 */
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
    // Position -1 becomes the owner's blockPosition; other values pass unchanged.
    return services->setPinValue(resolvePosition(position), pinId, size, data);
}

} // namespace qx
