/*
 * Plays the host for the module: each interface method first records its call, then gives a simple
 * answer. ModuleCall raises the depth counter that record() reads, so an entry tells whether the
 * module was running at the time. The runner reads the trace after an operation and clears it.
 */
#include "RecordingHost.h"

namespace qx::fuzz {

void RecordingHost::setCountdownAnswers(std::span<const std::int32_t> answers) {
    countdownAnswers.assign(answers.begin(), answers.end());
    // Restarting at the first answer also keeps the index within a new list that is shorter than
    // the last.
    nextAnswer = 0;
}

void RecordingHost::record(HostOp op, std::int32_t position, std::int32_t pinId,
                           std::int32_t value) noexcept {
    // The harness reserves room for far more calls than a block makes; growing is a host
    // matter and never happens inside the module's code.
    try {
        calls.push_back(HostCall{op, moduleCallDepth > 0, position, pinId, value});
    } catch (...) {
        __builtin_trap();
    }
}

MpResult RecordingHost::queryInterface(const MpGuid* iid, void** out) noexcept {
    record(HostOp::QueryInterface);
    *out = nullptr;
    // A refusal covers kIidUnknown too, because both identifiers lead to the services view.
    // kIidHostAux is still answered, through a cast to its own base.
    if (*iid == kIidHostServices || *iid == kIidUnknown) {
        if (refusesServices) {
            return ResultUnavailable;
        }
        *out = static_cast<IMpHostServices*>(this);
    } else if (*iid == kIidHostAux) {
        *out = static_cast<IMpHostAux*>(this);
    } else {
        return ResultUnavailable;
    }
    ++references;
    return ResultOk;
}

// The host outlives every plugin of a script; its count is only kept for the record.
std::int32_t RecordingHost::addRef() noexcept {
    record(HostOp::AddRef);
    return ++references;
}

std::int32_t RecordingHost::release() noexcept {
    record(HostOp::Release);
    return --references;
}

// The data pointer is not read; the trace keeps the byte count as the call's value.
MpResult RecordingHost::setPinValue(std::int32_t position, std::int32_t pinId, std::int32_t size,
                                    const void* /*data*/) noexcept {
    record(HostOp::SetPinValue, position, pinId, size);
    return ResultOk;
}

MpResult RecordingHost::setPinStreaming(std::int32_t position, std::int32_t pinId,
                                        std::int32_t streaming) noexcept {
    record(HostOp::SetPinStreaming, position, pinId, streaming);
    return ResultOk;
}

MpResult RecordingHost::requestSleep() noexcept {
    record(HostOp::RequestSleep);
    return ResultOk;
}

MpResult RecordingHost::reserved7() noexcept {
    record(HostOp::Reserved7);
    return ResultOk;
}

MpResult RecordingHost::fillSleepCountdown(std::int32_t* countdown) noexcept {
    record(HostOp::FillSleepCountdown);
    std::int32_t answer = 0;
    if (!countdownAnswers.empty()) {
        answer = countdownAnswers[nextAnswer];
        // Wraps round, so answers 5 and 0 are given as 5, 0, 5 and so on.
        nextAnswer = (nextAnswer + 1) % countdownAnswers.size();
    }
    *countdown = answer;
    return ResultOk;
}

} // namespace qx::fuzz
