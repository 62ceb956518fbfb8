#include "BlockCase.h"

#include <stdexcept>

namespace qxbench {

std::unique_ptr<BlockCase> stateCase(NanfallState state, std::int32_t sampleCount) {
    auto block = std::make_unique<BlockCase>(nanfallModulePath(), kNanfallIdentifier);
    block->sampleCount = sampleCount;
    block->countsDown = state == NanfallState::CountingDown;
    block->measuredState = state;
    block->session.enter(state);
    if (const std::string error = block->stateStillHeld(); !error.empty()) {
        throw std::runtime_error(error);
    }
    return block;
}

std::unique_ptr<BlockCase> modeEventCase(std::int32_t eventCount) {
    auto block = stateCase(NanfallState::CountingDown, kBlock);
    block->countsDown = false; // each block's Mode values refill the countdown
    block->measuredState.reset();
    block->events = modeValuesSpread(eventCount, kBlock, kModePlusInf);
    block->head = block->events.head();
    return block;
}

std::unique_ptr<BlockCase> emptyPluginCase() {
    return std::make_unique<BlockCase>(probeModulePath(), u"QX Probe Empty");
}

std::u16string probeIdentifier(std::int32_t pinCount) {
    std::u16string identifier = u"QX Probe ";
    for (const char digit : std::to_string(pinCount)) {
        identifier.push_back(static_cast<char16_t>(digit));
    }
    return identifier;
}

std::unique_ptr<BlockCase> probeCase(std::int32_t pinCount, std::int32_t eventCount) {
    const std::u16string identifier = probeIdentifier(pinCount);
    auto block = std::make_unique<BlockCase>(probeModulePath(), identifier.c_str());
    for (std::int32_t i = 0; i < eventCount; ++i) {
        // Spread over the whole id range, so shallow and deep lookups are both measured.
        const std::int32_t pinId = i * pinCount / eventCount;
        block->events.value(i * kBlock / eventCount, pinId, i);
    }
    block->head = block->events.head();
    return block;
}

} // namespace qxbench
