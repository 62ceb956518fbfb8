/*
 * Builds the situations to be measured and compares two plugins by what their hosts saw. The
 * makers construct a BlockCase, bring its session into a state where one is wanted, and leave in
 * head the event list that processBlock hands over on repeated calls. The comparison runs a maker
 * once per subject and turns host calls and samples into lines of one log, so that equal behaviour
 * shows as equal logs.
 */
#include "BlockCase.h"

#include <algorithm>
#include <stdexcept>

namespace qxbench {

namespace {

// Measured blocks in each comparison with the floor.
constexpr int kComparedBlocks = 3;

// The host calls and the samples, block by block, of one run of the comparison.
HostLog runForComparison(const CaseMaker& makeCase, Subject subject) {
    // The log is declared outside the inner scope because the host writes to it through a pointer
    // until the block is destroyed. Leaving that scope releases the plugin, so the calls made
    // during release are in the log before it is returned.
    HostLog log;
    {
        std::unique_ptr<BlockCase> block = makeCase(subject, &log);
        PluginSession& session = block->session;
        // The whole buffer is taken, not just the case's sampleCount, so a write past the end of a
        // block also shows up. Taking it resets the buffer as well, so the next note shows what
        // was written since.
        session.benchHost().note("reached: " + session.takeSamples(kMaxBlock));
        for (int i = 0; i < kComparedBlocks; ++i) {
            block->processBlock();
            session.benchHost().note("block: " + session.takeSamples(kMaxBlock));
        }
        // The refill is itself a processed block of kBlock samples. Its output is not noted
        // separately; the note below covers whatever it and the following block leave in the
        // buffer.
        session.refillCountdown();
        block->processBlock();
        session.benchHost().note("after a refill: " + session.takeSamples(kMaxBlock));
    }
    return log;
}

} // namespace

BlockCase::BlockCase(Subject subject, HostLog* log)
    : BlockCase(subject == Subject::Nanfall ? nanfallModulePath() : floorModulePath(),
                subject == Subject::Nanfall ? kNanfallIdentifier : kFloorIdentifier, log) {}

std::string floorDiffers(const CaseMaker& makeCase) {
    const HostLog nanfall = runForComparison(makeCase, Subject::Nanfall);
    const HostLog floor = runForComparison(makeCase, Subject::Floor);
    // Running to the longer log makes a missing or extra call count as a difference. With logs of
    // 12 and 13 lines that agree on the first 12, i = 12 compares "(nothing)" with the extra line;
    // the reported number counts from 0.
    for (std::size_t i = 0; i < std::max(nanfall.size(), floor.size()); ++i) {
        const std::string ours = i < nanfall.size() ? nanfall[i] : "(nothing)";
        const std::string theirs = i < floor.size() ? floor[i] : "(nothing)";
        if (ours != theirs) {
            std::string difference = "the floor differs from Nanfall at line ";
            difference += std::to_string(i) + " of the host's log: Nanfall ";
            difference += ours + ", the floor " + theirs;
            return difference;
        }
    }
    return {};
}

std::string floorName(const std::string& caseName) {
    return "floor/" + caseName;
}

std::unique_ptr<BlockCase> stateCase(NanfallState state, std::int32_t sampleCount, Subject subject,
                                     HostLog* log) {
    auto block = std::make_unique<BlockCase>(subject, log);
    block->sampleCount = sampleCount;
    block->countsDown = state == NanfallState::CountingDown;
    block->measuredState = state;
    block->session.enter(state);
    // The check reads measuredState and sampleCount, so both are set before it, and it processes a
    // block of its own. On a throw, the unique_ptr destroys the block, which releases the plugin
    // and then the module.
    if (const std::string error = block->stateStillHeld(); !error.empty()) {
        throw std::runtime_error(error);
    }
    return block;
}

std::unique_ptr<BlockCase> modeEventCase(std::int32_t eventCount, Subject subject, HostLog* log) {
    auto block = stateCase(NanfallState::CountingDown, kBlock, subject, log);
    block->countsDown = false; // each block's Mode values refill the countdown
    // With no measured state, stateStillHeld returns empty without processing a block.
    block->measuredState.reset();
    block->events = modeValuesSpread(eventCount, kBlock, kModePlusInf);
    // head points into the records owned by block->events, so it is taken once the list is
    // complete and in its final place. Adding an event later would require taking it again.
    block->head = block->events.head();
    return block;
}

std::unique_ptr<BlockCase> emptyPluginCase() {
    return std::make_unique<BlockCase>(probeModulePath(), u"QX Probe Empty");
}

std::u16string probeIdentifier(std::int32_t pinCount) {
    std::u16string identifier = u"QX Probe ";
    // Decimal digits have the same code in char and char16_t, so each can be widened by itself:
    // 256 gives "QX Probe 256".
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
        // For 256 pins and 16 events, the pins are 0, 16, up to 240 and the offsets 0, 4, up to
        // 60. Multiplying before dividing matters: with 2 pins, 2 / 16 would be 0 and pin 1 would
        // get no event.
        block->events.value(i * kBlock / eventCount, pinId, i);
    }
    block->head = block->events.head();
    return block;
}

} // namespace qxbench
