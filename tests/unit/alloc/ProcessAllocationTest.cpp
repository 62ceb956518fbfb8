// process allocates nothing, in every state of block processing, with events and without.
// The counter is first shown to see allocations, also one made inside process.

#include "MpAudioPin.h"
#include "MpBase2.h"
#include "MpControlPin.h"
#include "alloc/AllocationCounter.h"
#include "support/EventList.h"
#include "support/ProbePlugin.h"
#include "support/RowName.h"

#include "qx/MpPinCodes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace qx::unit {
namespace {

// Each counted block is 64 samples long unless a case tests an empty or negative length, and the
// audio buffer has the same size. A countdown of 1000 outlasts the preparing block and the counted
// one together (128 samples), while 10 is used up within a single block.
constexpr std::int32_t kBlock = 64;
constexpr std::int32_t kLongCountdown = 1000;
constexpr std::int32_t kShortCountdown = 10;

// A host that counts what it is asked and allocates nothing.
class QuietHost final : public IMpHostServices {
public:
    std::int32_t countdownToFill = 0;
    int sleeps = 0;
    int fills = 0;
    int streamingReports = 0;

    // Only the services interface is offered; any other identifier gets a null pointer and
    // ResultUnavailable. The cast comes first because the caller reads the void pointer back as
    // that interface.
    MpResult queryInterface(const MpGuid* iid, void** out) noexcept override {
        *out = *iid == kIidHostServices ? static_cast<IMpHostServices*>(this) : nullptr;
        return *out != nullptr ? ResultOk : ResultUnavailable;
    }
    // The host lives on the test's stack, so references are not tracked and release destroys
    // nothing.
    std::int32_t addRef() noexcept override { return 1; }
    std::int32_t release() noexcept override { return 1; }
    MpResult setPinValue(std::int32_t /*position*/, std::int32_t /*pinId*/, std::int32_t /*size*/,
                         const void* /*data*/) noexcept override {
        return ResultOk;
    }
    MpResult setPinStreaming(std::int32_t /*position*/, std::int32_t /*pinId*/,
                             std::int32_t /*streaming*/) noexcept override {
        ++streamingReports;
        return ResultOk;
    }
    MpResult requestSleep() noexcept override {
        ++sleeps;
        return ResultOk;
    }
    MpResult reserved7() noexcept override { return ResultOk; }
    // Hands out whatever the case stored in countdownToFill, which must therefore be set before
    // the process call that asks for it.
    MpResult fillSleepCountdown(std::int32_t* countdown) noexcept override {
        ++fills;
        *countdown = countdownToFill;
        return ResultOk;
    }
};

// A source of one constant value on the real pins: stops streaming once it has a value and
// fills its output through the countdown.
class ConstantSource final : public MpBase2 {
public:
    // The tests rely on this order for pin ids: values are sent to pin 0, mode, and the sample
    // buffer is given to pin 1, output.
    ConstantSource() {
        registerPin(mode);
        registerPin(output);
        registerPin(outputValue);
    }

    // Writes one segment, not the whole block. With blockPosition 20 and sampleCount 20 it sets
    // samples 20 to 39, so position plus count must stay within the 64 floats of the buffer. The
    // call counter thus tells a test how many segments were produced.
    void fill(std::int32_t sampleCount) noexcept {
        ++fillCalls;
        std::fill_n(output.buffer() + blockPosition, sampleCount, value);
    }
    // Takes over the new value before fill is selected, so the next segment already carries it.
    void onPinsChanged() noexcept override {
        value = static_cast<float>(mode.value);
        output.setStreamingState(false);
        selectWorkRoutine(&ConstantSource::fill);
    }
    void setPolicy(std::int32_t policy) noexcept { sleepPolicy = policy; }
    // True once the framework runs the selected routine directly, with the active routine and the
    // work routine being the same.
    bool working() const noexcept { return activeRoutine == workRoutine; }

    int fillCalls = 0;

private:
    // Private, so a plugin cannot be placed on the stack or deleted from outside; the tests let go
    // of it through release.
    ~ConstantSource() override = default;

    MpControlPin<std::int32_t, PinDirectionIn, PinDatatypeEnum> mode;
    AudioOutPin output;
    // An output control pin, so the start event also sends a value.
    MpControlPin<std::int32_t, PinDirectionOut, PinDatatypeEnum> outputValue;
    float value = 0.0F;
};

// What the counted block alone must show: one fillCalls per segment produced, the sleep requests
// made to the host, and whether the plugin is working once the block is over.
struct Expect {
    int fillCalls;
    int sleeps;
    bool working;
};

struct StateCase {
    const char* name;
    // Brings a new plugin into the state, outside the counted window.
    std::function<void(ConstantSource&, QuietHost&)> prepare;
    std::int32_t blockLength;
    std::vector<Ev> events;
    Expect expect;
};

// Calls through the interface pointer, the way a host does, rather than through the concrete
// class.
void process(ConstantSource& plugin, std::int32_t blockLength, const MpEventRecord* events) {
    static_cast<IMpPlugin2*>(&plugin)->process(blockLength, events);
}

// The first block of a plugin given a value: announced, then counting down from `filled`.
std::function<void(ConstantSource&, QuietHost&)> valueTaken(std::int32_t filled) {
    // The countdown is captured by value, since the returned function runs long after valueTaken
    // has returned. The event list lives only for this one call of process.
    return [filled](ConstantSource& plugin, QuietHost& host) {
        host.countdownToFill = filled;
        const EventList first = {startAt(0), pinValue(0, 0, 2)};
        process(plugin, kBlock, first.head());
    };
}

const auto kNew = [](ConstantSource&, QuietHost&) {};
// The policy changes after the first block, so the countdown has already been filled with 0 when
// the counted block meets policy 0. That block is the one that hands over to fill, which is why
// its cases expect working to be true afterwards.
const auto kHandingOver = [](ConstantSource& plugin, QuietHost& host) {
    valueTaken(0)(plugin, host);
    plugin.setPolicy(0);
};
// One block further than kHandingOver: the handover happens here, uncounted, and the counted block
// starts out working.
const auto kWorking = [](ConstantSource& plugin, QuietHost& host) {
    kHandingOver(plugin, host);
    process(plugin, kBlock, nullptr);
};
// Sends a start but no pin value, so the cases built on it expect no call of fill.
const auto kStarted = [](ConstantSource& plugin, QuietHost& /*host*/) {
    const EventList start = {startAt(0)};
    process(plugin, kBlock, start.head());
};

class ProcessAllocation : public ::testing::TestWithParam<StateCase> {};

// Brings a new plugin into the case's state, counts the allocations of exactly one process call,
// then checks that the state really was the intended one. Without that last part a zero could come
// from a block that took a different path.
TEST_P(ProcessAllocation, AllocatesNothing) {
    const StateCase& row = GetParam();
    std::array<float, kBlock> buffer{};
    QuietHost host;
    auto* plugin = new ConstantSource();
    ASSERT_EQ(plugin->setHost(&host), ResultOk);
    ASSERT_EQ(plugin->setBuffer(1, buffer.data()), ResultOk);
    row.prepare(*plugin, host);
    // The list allocates its records, so it has to be complete before the scope opens.
    const EventList events(row.events);
    // Preparing may already have produced samples or asked for sleep; both counters restart so
    // that they describe the counted block only.
    plugin->fillCalls = 0;
    host.sleeps = 0;

    std::int64_t allocated = 0;
    {
        const AllocationScope scope;
        process(*plugin, row.blockLength, events.head());
        // Read while the scope is open and stored, which keeps the allocations of the checks below
        // out of the result.
        allocated = scope.count();
    }

    EXPECT_EQ(allocated, 0);
    // The state was the one named: what it produced and asked shows it.
    EXPECT_EQ(plugin->fillCalls, row.expect.fillCalls);
    EXPECT_EQ(host.sleeps, row.expect.sleeps);
    EXPECT_EQ(plugin->working(), row.expect.working);
    // Comes last, while the host and the buffer still exist, because the plugin must not be used
    // after this.
    plugin->release();
}

constexpr Ev kNoticeAt20 = pinEvent(20, EventPinNotice3, 0);

// Events cut the block into segments, and events at one offset make a single cut.
// CountingDownWithEvents has two at 20 and one at 40, giving 20 + 20 + 24 samples and three calls
// of fill. WorkingWithEvents has two at 10 and one at 20, again three. Blocks of length 0 and -8
// expect no fill and no sleep request, even with a value pending.
INSTANTIATE_TEST_SUITE_P(
    States, ProcessAllocation,
    ::testing::Values(
        StateCase{"ExhaustedWithoutEvents", kNew, kBlock, {}, {0, 1, false}},
        StateCase{"ExhaustedWithEvents", kNew, kBlock, {kNoticeAt20}, {0, 1, false}},
        StateCase{"FirstBlockWithStartAndValue",
                  [](ConstantSource&, QuietHost& host) { host.countdownToFill = kLongCountdown; },
                  kBlock,
                  {startAt(0), pinValue(0, 0, 1)},
                  {1, 0, false}},
        StateCase{
            "CountingDownWithoutEvents", valueTaken(kLongCountdown), kBlock, {}, {1, 0, false}},
        StateCase{"CountingDownWithEvents",
                  valueTaken(kLongCountdown),
                  kBlock,
                  {pinValue(20, 0, 3), kNoticeAt20, Ev{40, 99}},
                  {3, 0, false}},
        StateCase{
            "RunningOutAndAskingToSleep", valueTaken(kShortCountdown), kBlock, {}, {0, 1, false}},
        StateCase{
            "ExhaustedReArmedBeforeAnEvent", valueTaken(0), kBlock, {kNoticeAt20}, {1, 1, false}},
        StateCase{"HandingOverWithoutEvents", kHandingOver, kBlock, {}, {1, 0, true}},
        StateCase{"HandingOverWithEvents",
                  kHandingOver,
                  kBlock,
                  {kNoticeAt20, startAt(30)},
                  {3, 0, true}},
        StateCase{"WorkingWithoutEvents", kWorking, kBlock, {}, {1, 0, true}},
        StateCase{"WorkingWithEvents",
                  kWorking,
                  kBlock,
                  {pinEvent(10, EventPinNotice1, 1), startAt(10), kNoticeAt20},
                  {3, 0, true}},
        StateCase{"IdleWithoutEvents", kStarted, kBlock, {}, {0, 0, true}},
        StateCase{"IdleWithEvents", kStarted, kBlock, {startAt(5), kNoticeAt20}, {0, 0, true}},
        StateCase{"EmptyBlockWithEvents",
                  valueTaken(kLongCountdown),
                  0,
                  {pinValue(0, 0, 1)},
                  {0, 0, false}},
        StateCase{
            "NegativeBlock", valueTaken(kLongCountdown), -8, {pinValue(0, 0, 1)}, {0, 0, false}}),
    RowName());

// --- the counter itself -------------------------------------------------------------------

TEST(AllocationCounter, SeesOperatorNew) {
    void* block = nullptr;
    std::int64_t allocated = 0;
    {
        const AllocationScope scope;
        // A direct call of the function, because a compiler may leave out the allocation of a new
        // expression but not this one.
        block = ::operator new(16);
        allocated = scope.count();
    }
    ::operator delete(block);
    // A lower bound, which leaves room for an operator new whose own malloc is counted as well.
    EXPECT_GE(allocated, 1);
}

TEST(AllocationCounter, SeesMalloc) {
    if (!mallocIsCounted()) {
        GTEST_SKIP() << "malloc is the sanitizer's here and not counted";
    }
    // The volatile pointer makes the result observable, so the compiler cannot drop the unused
    // malloc and free pair.
    void* volatile block = nullptr;
    std::int64_t allocated = 0;
    {
        const AllocationScope scope;
        block = std::malloc(16); // NOLINT(cppcoreguidelines-no-malloc): malloc is what is counted
        allocated = scope.count();
    }
    std::free(block); // NOLINT(cppcoreguidelines-no-malloc)
    EXPECT_EQ(allocated, 1);
}

TEST(AllocationCounter, SeesAnAllocationMadeInsideProcess) {
    auto plugin = makePlugin();
    // Sets the active routine directly, so no host, pins or events are needed. The plugin has no
    // journal and recording does nothing, which leaves the routine's own vector as the allocation
    // to be seen.
    plugin->startWorking(&ProbePlugin::workAllocating);
    std::int64_t allocated = 0;
    {
        const AllocationScope scope;
        static_cast<IMpPlugin2*>(plugin.get())->process(kBlock, nullptr);
        allocated = scope.count();
    }
    EXPECT_GE(allocated, 1);
}

} // namespace
} // namespace qx::unit
