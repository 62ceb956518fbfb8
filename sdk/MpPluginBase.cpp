/*
 * Gives a plugin its identity, host attachment and pin registry. The interface views share one
 * reference count, which starts at 1 and deletes the object on reaching zero. Registration fills
 * an ordered map plus a gap-free index from id 0; lookups by id, such as setBuffer's, try the
 * index first and fall back to the map. Pins must be registered before the host calls in, since
 * nothing here locks.
 */
#include "MpPluginBase.h"

#include "MpPinBase.h"
#include "qx/MpPinCodes.h"

#include <limits>
#include <stdexcept>

namespace qx {

MpPluginBase::~MpPluginBase() {
    pins.clear(); // the pins are the derived plugin's members and are gone already
    if (host != nullptr) {
        host->release();
    }
}

MpResult MpPluginBase::queryInterface(const MpGuid* iid, void** out) noexcept {
    if (out == nullptr) {
        return ResultFail;
    }
    *out = nullptr;
    if (iid == nullptr) {
        return ResultUnavailable;
    }
    if (*iid == kIidPlugin2) {
        *out = static_cast<IMpPlugin2*>(this);
    } else if (*iid == kIidPlugin || *iid == kIidUnknown) {
        // The object's identity is its IMpPlugin view.
        *out = static_cast<IMpPlugin*>(this);
    } else if (*iid == kIidLegacyInitialization) {
        *out = static_cast<IMpLegacyInitialization*>(this);
    } else {
        return ResultUnavailable;
    }
    addRef();
    return ResultOk;
}

std::int32_t MpPluginBase::addRef() noexcept {
    return ++refCount;
}

std::int32_t MpPluginBase::release() noexcept {
    // The count is copied first because refCount is gone once the object has deleted itself.
    const std::int32_t count = --refCount;
    if (count == 0) {
        delete this;
    }
    return count;
}

MpResult MpPluginBase::setHost(IMpUnknown* hostUnknown) noexcept {
    if (hostUnknown == nullptr) {
        return ResultFail; // nothing to ask; the current attachment stays as it is
    }
    // The host writes its answers straight into the fields; what they held is not released.
    hostUnknown->queryInterface(&kIidHostAux, reinterpret_cast<void**>(&hostAux));
    // Only this second answer is returned; the result of the hostAux query is ignored.
    return hostUnknown->queryInterface(&kIidHostServices, reinterpret_cast<void**>(&host));
}

MpResult MpPluginBase::prepare(const void* /*context*/) noexcept {
    return ResultOk;
}

MpResult MpPluginBase::setBuffer(std::int32_t pinId, float* buffer) noexcept {
    MpPinBase* const pin = findPin(pinId);
    if (pin == nullptr) {
        return ResultFail;
    }
    pin->setBuffer(buffer);
    return ResultOk;
}

namespace {

// Calls the other side's pairedEntry once, unless a call through this pair is already under
// way on this object: then it answers 0 and calls nothing.
template <class OtherSide>
std::int32_t callOtherSide(bool& reentryGuard, OtherSide* other, std::int32_t selector,
                           std::int32_t index, std::intptr_t value, void* data) noexcept {
    // With neither side overridden, a call to IMpPlugin's pairedEntry sets the guard, crosses to
    // IMpPlugin2's, finds the guard set there and comes back as 0.
    if (reentryGuard) {
        return 0;
    }
    reentryGuard = true;
    const std::int32_t result = other->pairedEntry(selector, index, value, data);
    reentryGuard = false;
    return result;
}

} // namespace

std::int32_t MpPluginBase::pairedEntryOfPlugin(std::int32_t selector, std::int32_t index,
                                               std::intptr_t value, void* data) noexcept {
    return callOtherSide(reentryGuard, static_cast<IMpPlugin2*>(this), selector, index, value,
                         data);
}

std::int32_t MpPluginBase::pairedEntryOfPlugin2(std::int32_t selector, std::int32_t index,
                                                std::intptr_t value, void* data) noexcept {
    return callOtherSide(reentryGuard, static_cast<IMpPlugin*>(this), selector, index, value, data);
}

void MpPluginBase::registerPin(MpPinBase& pin, PinHandler handler) {
    std::int32_t id = 0;
    if (!pins.empty()) {
        // The map is ordered, so its last key is the largest: after ids 0, 1 and 7 the next is 8,
        // and the gap stays open.
        const std::int32_t largest = pins.rbegin()->first;
        if (largest == std::numeric_limits<std::int32_t>::max()) {
            throw std::overflow_error("no pin id left above the largest registered one");
        }
        id = largest + 1;
    }
    registerPinWithId(id, pin, handler);
}

void MpPluginBase::registerPinWithId(std::int32_t id, MpPinBase& pin, PinHandler handler) {
    pin.pinId = id;
    pin.owner = this;
    pin.handler = handler;
    // Calls virtual methods of the pin, so the pin must already be constructed. An output pin
    // given no handler keeps null.
    if (handler == nullptr && pin.direction() == PinDirectionIn) {
        pin.handler = pin.defaultHandler();
    }
    // False only when there is no handler and the pin's class declared the base's onEvent final.
    pin.secondPass = pin.handler != nullptr || !pin.onEventIsBase;
    pins.emplace(id, &pin); // an id already taken keeps its first pin
    extendPinIndex();
}

void MpPluginBase::extendPinIndex() {
    // With ids 0 and 2 registered the index holds one entry; registering 1 then appends pins 1 and
    // 2.
    for (auto next = pins.find(static_cast<std::int32_t>(pinIndex.size())); next != pins.end();
         next = pins.find(static_cast<std::int32_t>(pinIndex.size()))) {
        pinIndex.push_back(next->second);
        // push_back may move the storage, so the pointer that findPin reads is refreshed each
        // time.
        pinsByIndex = pinIndex.data();
        pinsByIndexCount = static_cast<std::uint32_t>(pinIndex.size());
    }
}

MpPinBase* MpPluginBase::findPinOutsideIndex(std::int32_t id) const noexcept {
    // Negative ids land here too: findPin's unsigned cast turns -1 into 4294967295, beyond the
    // index.
    const auto entry = pins.find(id);
    return entry != pins.end() ? entry->second : nullptr;
}

void MpPluginBase::onPinsChanged() noexcept {}

void MpPluginBase::onStartEvent() noexcept {
    for (const auto& [id, pin] : pins) {
        if (pin->direction() == PinDirectionOut) {
            pin->announceInitialState();
        }
    }
}

} // namespace qx
