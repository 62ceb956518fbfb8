/*
 * Answers the calls a plugin makes through three function tables and keeps a record of them. An
 * operation receives a view, follows its back pointer to the HostServices object, takes the lock,
 * claims an entry through record and fills it in while updating the counters. The three query
 * operations share answerQuery, which hands out the views and counts a reference for each one
 * given. The host's side reads counters and flags under the same lock and empties the record with
 * takeCallLog. A PluginCall scope has to surround a call into the plugin, or the entries made
 * meanwhile are marked as made outside one.
 */
#include "hosting/HostServices.h"

#include "platform/Platform.h"

#include <algorithm>
#include <cstring>

namespace qxhost {

namespace {

constexpr std::size_t kAuxSpareOperations = 16;

// A null identifier matches nothing, so answerQuery can pass on what the plugin gave without
// checking it first.
bool sameIid(const QxGuid* a, const QxGuid& b) {
    return a != nullptr && std::memcmp(a->bytes, b.bytes, sizeof b.bytes) == 0;
}

} // namespace

// The auxiliary interface has no operations a plugin needs; the spare entries answer any call
// a plugin makes beyond the identity operations without running off the table.
struct HostAuxOps {
    // A plugin reaches these by their place in the table, so the three identity operations have to
    // stay first and in this order.
    QxResult (*queryInterface)(void* self, const QxGuid* iid, void** out);
    std::int32_t (*addRef)(void* self);
    std::int32_t (*release)(void* self);
    // The array holds its pointers in place, so they continue the table directly after release: 3
    // + 16 = 19 slots.
    std::array<QxResult (*)(void* self), kAuxSpareOperations> spare;
};

namespace {

constexpr std::array<QxResult (*)(void*), kAuxSpareOperations>
spareOperations(QxResult (*operation)(void*)) {
    std::array<QxResult (*)(void*), kAuxSpareOperations> all{};
    all.fill(operation);
    return all;
}

} // namespace

// The entries are matched by position with the members of QxHostServicesOps. Two with the same
// signature, such as requestSleep and reserved7, could be swapped without a compile error, and
// calls would then go to the wrong one.
const QxHostServicesOps HostServices::kServicesOps = {
    &HostServices::queryInterface,  &HostServices::addRef,
    &HostServices::release,         &HostServices::setPinValue,
    &HostServices::setPinStreaming, &HostServices::requestSleep,
    &HostServices::reserved7,       &HostServices::fillSleepCountdown,
};

// This table needs identity operations of its own, because self is a TimingView here and its
// references are counted apart.
const QxHostTimingOps HostServices::kTimingOps = {
    &HostServices::timingQueryInterface,
    &HostServices::timingAddRef,
    &HostServices::timingRelease,
    &HostServices::getTiming,
};

namespace {

// A free function cannot name the private static operations, so the constructor passes them in.
HostAuxOps makeAuxOps(QxResult (*query)(void*, const QxGuid*, void**), std::int32_t (*add)(void*),
                      std::int32_t (*drop)(void*), QxResult (*other)(void*)) {
    return {query, add, drop, spareOperations(other)};
}

} // namespace

// Each view pairs a table with a pointer back to this object, and plugins hold the addresses of
// the views. The object must therefore stay where it is and outlive their use.
HostServices::HostServices()
    : services_{&kServicesOps, this}, aux_{nullptr, this}, timing_{&kTimingOps, this} {
    // Built once, at the first construction, and shared by all hosts. It contains only function
    // pointers, and its static lifetime keeps aux_.ops valid.
    static const HostAuxOps auxOps =
        makeAuxOps(&HostServices::auxQueryInterface, &HostServices::auxAddRef,
                   &HostServices::auxRelease, &HostServices::auxOther);
    aux_.ops = &auxOps;
    streaming_.fill(1);
}

// Only the outermost scope stores the thread: depth 0 to 1 sets it, depth 1 to 2 leaves it alone.
// A second thread that opens a scope meanwhile does not replace it.
HostServices::PluginCall::PluginCall(HostServices& host) : host_(host) {
    const std::lock_guard guard(host_.lock_);
    if (host_.pluginCallDepth_++ == 0) {
        host_.pluginThread_ = platform::currentThreadId();
    }
}

// The thread id is left behind at depth 0, which does no harm because record looks at the depth
// first.
HostServices::PluginCall::~PluginCall() {
    const std::lock_guard guard(host_.lock_);
    --host_.pluginCallDepth_;
}

void HostServices::setCountdown(std::int32_t samples) {
    const std::lock_guard guard(lock_);
    countdown_ = samples;
}

// Both values change under one lock, so getTiming cannot copy a new rate with an old block length.
// The offer is not withdrawn once made.
void HostServices::setTiming(double sampleRate, std::int32_t longestBlock) {
    const std::lock_guard guard(lock_);
    timingValue_.sampleRate = sampleRate;
    timingValue_.longestBlock = longestBlock;
    timingOffered_ = true;
}

// Stays true after the plugin has released the interface; timingReferences tells whether it is
// still held.
bool HostServices::timingHandedOut() const {
    const std::lock_guard guard(lock_);
    return timingHandedOut_;
}

std::int32_t HostServices::timingReferences() const {
    const std::lock_guard guard(lock_);
    return timingReferences_;
}

std::size_t HostServices::lostCalls() const {
    const std::lock_guard guard(lock_);
    return lost_;
}

bool HostServices::sleepRequested() const {
    const std::lock_guard guard(lock_);
    return sleepRequested_;
}

void HostServices::wake() {
    const std::lock_guard guard(lock_);
    sleepRequested_ = false;
}

std::int32_t HostServices::servicesReferences() const {
    const std::lock_guard guard(lock_);
    return servicesReferences_;
}

std::int32_t HostServices::auxReferences() const {
    const std::lock_guard guard(lock_);
    return auxReferences_;
}

std::int32_t HostServices::servicesReleases() const {
    const std::lock_guard guard(lock_);
    return servicesReleases_;
}

std::int32_t HostServices::lowestServicesReferences() const {
    const std::lock_guard guard(lock_);
    return lowestServicesReferences_;
}

std::int32_t HostServices::lowestAuxReferences() const {
    const std::lock_guard guard(lock_);
    return lowestAuxReferences_;
}

// Called with the lock held. A call the record has no room for is counted and written to a
// scratch entry of this host's own, which no other host shares.
HostCall& HostServices::record(HostOperation operation) {
    // With 8192 entries, index 8191 is the last to be stored, and the next call gets overflow_.
    // The caller must finish filling the entry before it gives up the lock, or takeCallLog could
    // copy it half written.
    HostCall& call = logged_ < log_.size() ? log_[logged_++] : overflow_;
    if (&call == &overflow_) {
        ++lost_;
    }
    // takeCallLog resets only the count, so a reused entry still holds an older call until it is
    // cleared here.
    call = HostCall{};
    call.operation = operation;
    call.duringPluginCall = pluginCallDepth_ > 0;
    call.onPluginThread = call.duringPluginCall && platform::currentThreadId() == pluginThread_;
    return call;
}

CallLog HostServices::takeCallLog() {
    const std::lock_guard guard(lock_);
    CallLog taken;
    // Memory is allocated here and not in record. The copy comes before the counts are reset, so
    // if the allocation throws, the record is still complete.
    taken.calls.assign(log_.begin(), log_.begin() + static_cast<std::ptrdiff_t>(logged_));
    taken.lost = lost_;
    logged_ = 0;
    lost_ = 0;
    return taken;
}

bool HostServices::isStreaming(std::int32_t pinId) const {
    const std::lock_guard guard(lock_);
    // The negative check has to precede the cast, which would turn -1 into a huge index. Pins
    // outside 0 to 255 are not tracked and count as streaming, whatever the plugin reported for
    // them.
    return pinId < 0 || static_cast<std::size_t>(pinId) >= streaming_.size() ||
           streaming_[static_cast<std::size_t>(pinId)] != 0;
}

// Serves queries from all three views, so a plugin can get from any interface to any other. The
// reference is counted on the interface handed out, not on the one that was asked.
QxResult HostServices::answerQuery(const QxGuid* iid, void** out, HostOperation operation) {
    const std::lock_guard guard(lock_);
    HostCall& call = record(operation);
    if (iid != nullptr) {
        call.iid = *iid;
    }
    if (out == nullptr) {
        call.nullArgument = true;
        call.result = QX_RESULT_FAIL;
        return call.result;
    }
    *out = nullptr;
    // Both identifiers yield the same address, so a plugin comparing identities sees one object.
    if (sameIid(iid, QX_IID_HOST_SERVICES) || sameIid(iid, QX_IID_UNKNOWN)) {
        *out = &services_;
        ++servicesReferences_;
    } else if (sameIid(iid, QX_IID_HOST_AUX)) {
        *out = &aux_;
        ++auxReferences_;
    } else if (timingOffered_ && sameIid(iid, QX_IID_HOST_TIMING)) {
        *out = &timing_;
        ++timingReferences_;
        timingHandedOut_ = true;
    }
    // The place was cleared before the comparisons, so null means that nothing matched. A timing
    // query before setTiming ends here just like one for an unknown identifier.
    call.result = *out != nullptr ? QX_RESULT_OK : QX_RESULT_UNAVAILABLE;
    return call.result;
}

QxResult HostServices::queryInterface(void* self, const QxGuid* iid, void** out) {
    const platform::HostCallScope inHostCall;
    return of(self).answerQuery(iid, out, HostOperation::QueryInterface);
}

std::int32_t HostServices::addRef(void* self) {
    const platform::HostCallScope inHostCall;
    HostServices& host = of(self);
    const std::lock_guard guard(host.lock_);
    HostCall& call = host.record(HostOperation::AddRef);
    call.value = ++host.servicesReferences_;
    return call.value;
}

std::int32_t HostServices::release(void* self) {
    const platform::HostCallScope inHostCall;
    HostServices& host = of(self);
    const std::lock_guard guard(host.lock_);
    HostCall& call = host.record(HostOperation::Release);
    ++host.servicesReleases_;
    // The record and the counters keep the true count. A release at 0 stores -1 and lowers the
    // minimum to -1, while the plugin is told 1.
    call.value = --host.servicesReferences_;
    // The minimum starts at 0, so it moves only when releases outrun references, and a later
    // addRef does not hide that.
    host.lowestServicesReferences_ =
        std::min(host.lowestServicesReferences_, host.servicesReferences_);
    // The host lives on whatever the count; a plugin sees a positive count.
    return std::max(call.value, 1);
}

QxResult HostServices::setPinValue(void* self, std::int32_t position, std::int32_t pinId,
                                   std::int32_t size, const void* data) {
    const platform::HostCallScope inHostCall;
    HostServices& host = of(self);
    const std::lock_guard guard(host.lock_);
    HostCall& call = host.record(HostOperation::SetPinValue);
    call.position = position;
    call.pinId = pinId;
    call.value = size;
    // Null with a size of 0 or less is not marked. A marked call is still answered with
    // QX_RESULT_OK.
    call.nullArgument = data == nullptr && size > 0;
    if (data != nullptr && size > 0) {
        // At most 8 bytes are kept: a size of 4 fills the first four, and a size of 20 copies 8
        // while value still says 20.
        std::memcpy(call.data.data(), data,
                    std::min(static_cast<std::size_t>(size), call.data.size()));
    }
    call.result = QX_RESULT_OK;
    return call.result;
}

QxResult HostServices::setPinStreaming(void* self, std::int32_t position, std::int32_t pinId,
                                       std::int32_t streaming) {
    const platform::HostCallScope inHostCall;
    HostServices& host = of(self);
    const std::lock_guard guard(host.lock_);
    HostCall& call = host.record(HostOperation::SetPinStreaming);
    call.position = position;
    call.pinId = pinId;
    call.value = streaming;
    // An untracked pin is recorded but changes no state. The record keeps the flag as given, so 5
    // is logged as 5 and stored as 1.
    if (pinId >= 0 && static_cast<std::size_t>(pinId) < host.streaming_.size()) {
        host.streaming_[static_cast<std::size_t>(pinId)] = streaming != 0 ? 1 : 0;
    }
    call.result = QX_RESULT_OK;
    return call.result;
}

QxResult HostServices::requestSleep(void* self) {
    const platform::HostCallScope inHostCall;
    HostServices& host = of(self);
    const std::lock_guard guard(host.lock_);
    HostCall& call = host.record(HostOperation::RequestSleep);
    // The flag stays set until wake, so repeated requests add entries to the record but change
    // nothing else.
    host.sleepRequested_ = true;
    call.result = QX_RESULT_OK;
    return call.result;
}

QxResult HostServices::reserved7(void* self) {
    const platform::HostCallScope inHostCall;
    HostServices& host = of(self);
    const std::lock_guard guard(host.lock_);
    HostCall& call = host.record(HostOperation::Reserved7);
    call.result = QX_RESULT_UNAVAILABLE;
    return call.result;
}

QxResult HostServices::fillSleepCountdown(void* self, std::int32_t* countdown) {
    const platform::HostCallScope inHostCall;
    HostServices& host = of(self);
    const std::lock_guard guard(host.lock_);
    HostCall& call = host.record(HostOperation::FillSleepCountdown);
    if (countdown == nullptr) {
        call.nullArgument = true;
        call.result = QX_RESULT_FAIL;
        return call.result;
    }
    *countdown = host.countdown_;
    // The record notes the number written, which is 0 until setCountdown is called.
    call.value = host.countdown_;
    call.result = QX_RESULT_OK;
    return call.result;
}

QxResult HostServices::auxQueryInterface(void* self, const QxGuid* iid, void** out) {
    const platform::HostCallScope inHostCall;
    return ofAux(self).answerQuery(iid, out, HostOperation::AuxQueryInterface);
}

std::int32_t HostServices::auxAddRef(void* self) {
    const platform::HostCallScope inHostCall;
    HostServices& host = ofAux(self);
    const std::lock_guard guard(host.lock_);
    HostCall& call = host.record(HostOperation::AuxAddRef);
    call.value = ++host.auxReferences_;
    return call.value;
}

// Works like release, but keeps no total of releases.
std::int32_t HostServices::auxRelease(void* self) {
    const platform::HostCallScope inHostCall;
    HostServices& host = ofAux(self);
    const std::lock_guard guard(host.lock_);
    HostCall& call = host.record(HostOperation::AuxRelease);
    call.value = --host.auxReferences_;
    host.lowestAuxReferences_ = std::min(host.lowestAuxReferences_, host.auxReferences_);
    return std::max(call.value, 1);
}

// All spare slots lead here, so the record cannot show which of them was called.
QxResult HostServices::auxOther(void* self) {
    const platform::HostCallScope inHostCall;
    HostServices& host = ofAux(self);
    const std::lock_guard guard(host.lock_);
    HostCall& call = host.record(HostOperation::AuxOther);
    call.result = QX_RESULT_UNAVAILABLE;
    return call.result;
}

// Logged as QueryInterface, the same as a query on the services view, so the record does not tell
// the two apart.
QxResult HostServices::timingQueryInterface(void* self, const QxGuid* iid, void** out) {
    const platform::HostCallScope inHostCall;
    return ofTiming(self).answerQuery(iid, out, HostOperation::QueryInterface);
}

std::int32_t HostServices::timingAddRef(void* self) {
    const platform::HostCallScope inHostCall;
    HostServices& host = ofTiming(self);
    const std::lock_guard guard(host.lock_);
    HostCall& call = host.record(HostOperation::TimingAddRef);
    call.value = ++host.timingReferences_;
    return call.value;
}

std::int32_t HostServices::timingRelease(void* self) {
    const platform::HostCallScope inHostCall;
    HostServices& host = ofTiming(self);
    const std::lock_guard guard(host.lock_);
    HostCall& call = host.record(HostOperation::TimingRelease);
    // No minimum is kept for timing. Too many releases show as a negative count only until further
    // references make up for them.
    call.value = --host.timingReferences_;
    return std::max(call.value, 1);
}

QxResult HostServices::getTiming(void* self, QxTiming* timing) {
    const platform::HostCallScope inHostCall;
    HostServices& host = ofTiming(self);
    const std::lock_guard guard(host.lock_);
    HostCall& call = host.record(HostOperation::GetTiming);
    if (timing == nullptr) {
        call.nullArgument = true;
        call.result = QX_RESULT_FAIL;
        return call.result;
    }
    *timing = host.timingValue_;
    // The record holds whole numbers, so the fraction is dropped: 44100.5 is logged as 44100,
    // while the plugin receives the full value.
    call.value = static_cast<std::int32_t>(host.timingValue_.sampleRate);
    call.result = QX_RESULT_OK;
    return call.result;
}

} // namespace qxhost
