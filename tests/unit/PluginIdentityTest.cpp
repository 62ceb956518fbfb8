// One plugin object seen through its views: identity answers, the shared reference count,
// destruction, and the operations that the two plugin interfaces share or link.

#include "support/EventList.h"
#include "support/ProbePlugin.h"
#include "support/RecordingHost.h"
#include "support/RowName.h"

#include "qx/MpPinCodes.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace qx::unit {
namespace {

// Tests that one plugin object behaves as a whole whichever interface a caller holds. A View value
// names an interface, and viewOf turns it into the matching pointer, so tables of cases can run
// the same call through different interfaces. Results are judged by the returned addresses, by the
// count the object reports, and by a journal that outlives the plugin and so can still be read
// after its destruction. The last tests send process and pairedEntry through both plugin
// interfaces and expect the same outcome.
enum class View { Plugin, Plugin2, Legacy, None };

// Feeds the generated test names, so the results must stay free of spaces and punctuation.
std::string nameOf(View view) {
    switch (view) {
    case View::Plugin:
        return "IMpPlugin";
    case View::Plugin2:
        return "IMpPlugin2";
    case View::Legacy:
        return "IMpLegacyInitialization";
    case View::None:
        break;
    }
    return "none";
}

// Each cast first picks one interface and only then converts to IMpUnknown. A direct conversion
// would be ambiguous, because the object contains an IMpUnknown for each of these interfaces, at
// different addresses. The pointer returned carries no reference of its own.
IMpUnknown* viewOf(MpPluginBase& plugin, View view) {
    switch (view) {
    case View::Plugin:
        return static_cast<IMpPlugin*>(&plugin);
    case View::Plugin2:
        return static_cast<IMpPlugin2*>(&plugin);
    case View::Legacy:
        return static_cast<IMpLegacyInitialization*>(&plugin);
    case View::None:
        break;
    }
    return nullptr;
}

// The count as the object reports it, left unchanged.
std::int32_t referenceCount(MpPluginBase& plugin) {
    IMpUnknown* const identity = viewOf(plugin, View::Plugin);
    // addRef returns the raised count, hence the 1 taken off at the end: with two references it
    // answers 3 and the function returns 2. The caller must hold a reference, or the release would
    // destroy the plugin.
    const std::int32_t count = identity->addRef();
    identity->release();
    return count - 1;
}

// Changes one bit of a copy, so the result differs from a known identifier in its last byte alone.
// A comparison that stops early would accept it.
MpGuid withLastByteFlipped(MpGuid iid) {
    iid.data4[7] ^= 0x01U;
    return iid;
}

// The identifier of COM's own IUnknown. The plugin refuses it and answers for its identity under
// kIidUnknown.
constexpr MpGuid kComIdentity = {0x00000000, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

// Gives the slot a non-null start value, so the null expected after a refused query must have been
// written by that query.
int staleTarget = 0;
// Only compared with what a query leaves in the slot.
void* const kStaleSlot = &staleTarget;

struct QueryCase {
    const char* name;
    MpGuid iid;
    // The interface whose address must come back, or None when the query has to be refused.
    View answer;
};

class PluginQuery : public ::testing::TestWithParam<std::tuple<View, QueryCase>> {};

TEST_P(PluginQuery, AnswersForTheWholeObjectFromEveryView) {
    const auto& [askedThrough, row] = GetParam();
    auto plugin = makePlugin();
    void* slot = kStaleSlot;
    const MpResult result = viewOf(*plugin, askedThrough)->queryInterface(&row.iid, &slot);
    if (row.answer == View::None) {
        EXPECT_EQ(result, ResultUnavailable);
        EXPECT_EQ(slot, nullptr);
        // A refused query must not leave a reference behind.
        EXPECT_EQ(referenceCount(*plugin), 1);
    } else {
        ASSERT_EQ(result, ResultOk);
        EXPECT_EQ(slot, viewOf(*plugin, row.answer));
        // One reference from creation and one added by the query. The second is given back below,
        // since otherwise the plugin would never reach 0.
        EXPECT_EQ(referenceCount(*plugin), 2);
        static_cast<IMpUnknown*>(slot)->release();
    }
}

// Three views times ten identifiers give 30 tests. The answer depends on the identifier alone, so
// each row holds for all three views.
INSTANTIATE_TEST_SUITE_P(
    Identifiers, PluginQuery,
    ::testing::Combine(
        ::testing::Values(View::Plugin, View::Plugin2, View::Legacy),
        ::testing::Values(
            QueryCase{"Plugin2", kIidPlugin2, View::Plugin2},
            QueryCase{"Plugin", kIidPlugin, View::Plugin},
            // The identity is the IMpPlugin view, not the IMpPlugin2 view that creation gives.
            QueryCase{"Unknown", kIidUnknown, View::Plugin},
            QueryCase{"Legacy", kIidLegacyInitialization, View::Legacy},
            QueryCase{"ComIdentity", kComIdentity, View::None},
            QueryCase{"Plugin2LastByteDiffers", withLastByteFlipped(kIidPlugin2), View::None},
            QueryCase{"PluginLastByteDiffers", withLastByteFlipped(kIidPlugin), View::None},
            QueryCase{"UnknownLastByteDiffers", withLastByteFlipped(kIidUnknown), View::None},
            QueryCase{"FactoryA", kIidFactoryA, View::None},
            QueryCase{"HostServices", kIidHostServices, View::None})),
    [](const auto& row) {
        // Joins both parts into a name such as throughIMpPlugin_Plugin2.
        return "through" + nameOf(std::get<0>(row.param)) + "_" + std::get<1>(row.param).name;
    });

// What a host learns from the object's own answers: three distinct views for the three
// interface identifiers, the identity one of them, and never the view no identifier leads to.
TEST(PluginIdentity, IdentifiersLeadToDistinctViewsAndNeverToTheOldSchoolOne) {
    auto plugin = makePlugin();
    IMpUnknown* const created = viewOf(*plugin, View::Plugin2);
    // Gives the reference back at once and returns the bare address. That is enough for comparing,
    // and the object stays alive through the reference that plugin holds.
    auto answer = [created](const MpGuid& iid) {
        void* slot = nullptr;
        EXPECT_EQ(created->queryInterface(&iid, &slot), ResultOk);
        if (slot != nullptr) {
            static_cast<IMpUnknown*>(slot)->release();
        }
        return slot;
    };
    // A set merges equal addresses, so a size of 3 proves that the three views differ.
    const std::set<void*> views = {answer(kIidPlugin), answer(kIidPlugin2),
                                   answer(kIidLegacyInitialization)};
    EXPECT_EQ(views.size(), 3U);
    EXPECT_EQ(views.count(answer(kIidUnknown)), 1U);
    EXPECT_EQ(views.count(static_cast<IoldSchoolInitialisation*>(plugin.get())), 0U);
    // A query that left its slot null would have put a null into the set.
    EXPECT_EQ(views.count(nullptr), 0U);
}

// --- reference counting -------------------------------------------------------------------

enum class Op { AddRef, Release, QueryPlugin2 };

struct CountStep {
    View view;
    Op op;
    std::int32_t expected; // the returned count, or the count after a query
};

// The analyser does not follow release into the destruction that the last step makes.
// NOLINTBEGIN(clang-analyzer-cplusplus.NewDeleteLeaks)
TEST(PluginReferences, AllViewsShareOneCountAndTheLastReleaseDestroys) {
    Journal journal;
    // Held by a raw pointer, starting with a count of 1, because the last step itself destroys the
    // object and an owning holder would release it once more.
    auto* plugin = new ProbePlugin(&journal);
    // The count runs 2, 3, 4, 3, 2, 1 and then swings between 2 and 1 before it ends at 0.
    // References are often released through another view than the one that added them, which works
    // only with a shared count.
    const std::vector<CountStep> steps = {
        {View::Plugin, Op::AddRef, 2},        {View::Plugin2, Op::AddRef, 3},
        {View::Legacy, Op::AddRef, 4},        {View::Plugin2, Op::Release, 3},
        {View::Legacy, Op::Release, 2},       {View::Plugin, Op::Release, 1},
        {View::Legacy, Op::QueryPlugin2, 2},  {View::Legacy, Op::Release, 1},
        {View::Plugin2, Op::QueryPlugin2, 2}, {View::Plugin, Op::Release, 1},
        {View::Plugin2, Op::Release, 0},
    };
    for (std::size_t i = 0; i < steps.size(); ++i) {
        SCOPED_TRACE("step " + std::to_string(i));
        const CountStep& step = steps[i];
        IMpUnknown* const view = viewOf(*plugin, step.view);
        switch (step.op) {
        case Op::AddRef:
            EXPECT_EQ(view->addRef(), step.expected);
            break;
        case Op::Release:
            EXPECT_EQ(view->release(), step.expected);
            break;
        case Op::QueryPlugin2: {
            // The reference gained here is kept on purpose; the step that follows releases it
            // through a different view.
            void* slot = nullptr;
            ASSERT_EQ(view->queryInterface(&kIidPlugin2, &slot), ResultOk);
            EXPECT_EQ(referenceCount(*plugin), step.expected);
            break;
        }
        }
        // Destroyed exactly when the count reaches 0, and only then.
        EXPECT_EQ(journal.count(Call::Destroyed), step.expected == 0 ? 1 : 0);
    }
}
// NOLINTEND(clang-analyzer-cplusplus.NewDeleteLeaks)

// --- destruction --------------------------------------------------------------------------

TEST(PluginDestruction, FreesTheRegistryWithoutTouchingPinsThenReleasesTheHostOnce) {
    Journal journal;
    // The pins outlive the plugin here, so any call made on them at destruction is seen.
    ProbePin input(journal, 0, PinDirectionIn);
    ProbePin output(journal, 1, PinDirectionOut);
    RecordingHost host(journal);
    auto* plugin = new ProbePlugin(&journal);
    plugin->registerPin(input);
    plugin->registerPin(output);
    ASSERT_EQ(plugin->setHost(host.unknown()), ResultOk);
    // Drops the calls made while registering and attaching, so that what remains comes from the
    // destruction alone.
    journal.clear();

    EXPECT_EQ(plugin->release(), 0);
    // The journal is compared whole, not filtered: a call on either pin, a second host release or
    // a changed order would fail.
    EXPECT_EQ(journal.entries, (std::vector<Entry>{{Call::Destroyed}, hostRelease()}));
    EXPECT_EQ(host.outstandingReferences(), 0);
}

// With no host attached there is nothing to give back, so the destruction is the only entry.
TEST(PluginDestruction, OfAPluginNeverAttachedReleasesNothing) {
    Journal journal;
    auto* plugin = new ProbePlugin(&journal);
    EXPECT_EQ(plugin->release(), 0);
    EXPECT_EQ(journal.entries, (std::vector<Entry>{{Call::Destroyed}}));
}

// --- prepare and process ------------------------------------------------------------------

TEST(PluginOperations, PrepareAnswersOkThroughBothPluginInterfaces) {
    auto plugin = makePlugin();
    EXPECT_EQ(static_cast<IMpPlugin*>(plugin.get())->prepare(nullptr), ResultOk);
    // Null and the plugin itself are both accepted as the argument, and no host is attached in
    // either call.
    EXPECT_EQ(static_cast<IMpPlugin2*>(plugin.get())->prepare(plugin.get()), ResultOk);
}

TEST(PluginOperations, ProcessThroughIMpPluginIsTheProcessingOfIMpPlugin2) {
    // Mixes a value, a start, a notice and a value for pin 7, which matches neither of the two
    // pins registered below. The offsets 0, 0, 12 and 20 are in rising order and lie within the
    // block of 48.
    const EventList events = {pinValue(0, 0, 3), startAt(0), pinEvent(12, EventPinNotice3, 0),
                              pinValue(20, 7, 1)};
    constexpr std::int32_t kBlock = 48;
    std::vector<Entry> seen[2];
    // Each round builds its own journal, pins and plugin, so no state from the first can affect
    // the second.
    for (const View view : {View::Plugin, View::Plugin2}) {
        Journal journal;
        ProbePin pin(journal, 0, PinDirectionIn);
        ProbePin out(journal, 1, PinDirectionOut);
        auto plugin = makePlugin(&journal);
        plugin->registerPin(pin);
        plugin->registerPin(out);
        plugin->startWorking(&ProbePlugin::workA);
        journal.clear();
        if (view == View::Plugin) {
            static_cast<IMpPlugin*>(plugin.get())->process(kBlock, events.head());
        } else {
            static_cast<IMpPlugin2*>(plugin.get())->process(kBlock, events.head());
        }
        seen[view == View::Plugin ? 0 : 1] = journal.entries;
    }
    // Two empty journals would also be equal, so the comparison counts only if something was
    // recorded.
    EXPECT_FALSE(seen[0].empty());
    EXPECT_EQ(seen[0], seen[1]);
}

// --- pairedEntry --------------------------------------------------------------------------

// Receives pairedEntry on one side while `overriding`; otherwise leaves it to the base.
class PairedProbe final : public ProbePlugin {
public:
    enum Side { PluginSide, Plugin2Side };
    explicit PairedProbe(Side overridden) : side(overridden) {}

    // Switched by the test on a live object, so calls with and without an override meet the same
    // guard state.
    bool overriding = true;
    struct Received {
        std::int32_t selector;
        std::int32_t index;
        std::intptr_t value;
        void* data;
    };
    std::vector<Received> received;
    // Differs from the 0 that the guard answers, so a result shows whether the override was
    // reached.
    static constexpr std::int32_t kAnswer = 77;

protected:
    // When this side does not take the call, the base passes it on to the other one. With
    // Plugin2Side, a call through IMpPlugin arrives here, goes to the base and ends in
    // pairedEntryOfPlugin2, which answers 77.
    std::int32_t pairedEntryOfPlugin(std::int32_t selector, std::int32_t index, std::intptr_t value,
                                     void* data) noexcept override {
        if (side == PluginSide && overriding) {
            return receive(selector, index, value, data);
        }
        return ProbePlugin::pairedEntryOfPlugin(selector, index, value, data);
    }
    std::int32_t pairedEntryOfPlugin2(std::int32_t selector, std::int32_t index,
                                      std::intptr_t value, void* data) noexcept override {
        if (side == Plugin2Side && overriding) {
            return receive(selector, index, value, data);
        }
        return ProbePlugin::pairedEntryOfPlugin2(selector, index, value, data);
    }

private:
    std::int32_t receive(std::int32_t selector, std::int32_t index, std::intptr_t value,
                         void* data) noexcept {
        // push_back can throw when memory runs out, and no exception may leave a noexcept
        // function, so the test program aborts here.
        try {
            received.push_back({selector, index, value, data});
        } catch (...) {
            std::abort();
        }
        return kAnswer;
    }
    Side side;
};

constexpr std::int32_t kSelector = -3;
constexpr std::int32_t kIndex = 9;
constexpr std::intptr_t kValue = 123456789;

// Any view other than Plugin goes through IMpPlugin2; the rows below use just these two.
std::int32_t callPaired(PairedProbe& plugin, View view, void* data) {
    return view == View::Plugin
               ? static_cast<IMpPlugin*>(&plugin)->pairedEntry(kSelector, kIndex, kValue, data)
               : static_cast<IMpPlugin2*>(&plugin)->pairedEntry(kSelector, kIndex, kValue, data);
}

struct PairedCase {
    const char* name;
    PairedProbe::Side overridden;
    View calledThrough;
};

class PluginPairedEntry : public ::testing::TestWithParam<PairedCase> {};

TEST_P(PluginPairedEntry, WithoutOverrideReturnsZeroAndWithOneReachesItFromEitherInterface) {
    const PairedCase& row = GetParam();
    auto plugin = makePlugin<PairedProbe>(row.overridden);
    int data = 0;
    // Overriding neither: one hop, the guard answers 0.
    plugin->overriding = false;
    EXPECT_EQ(callPaired(*plugin, row.calledThrough, &data), 0);
    // Repeated to show that a call ending at the guard does not change the answer of the next one.
    EXPECT_EQ(callPaired(*plugin, row.calledThrough, &data), 0);
    // The guard was cleared again: the override is reached with the arguments unchanged.
    plugin->overriding = true;
    // The second round shows that a call which reached the override leaves the guard clear too. A
    // guard still set would answer 0 when the call has to cross to the other side.
    for (int call = 0; call < 2; ++call) {
        EXPECT_EQ(callPaired(*plugin, row.calledThrough, &data), PairedProbe::kAnswer);
    }
    // Two entries, not four: the calls made while overriding was false never reached receive, and
    // each later one arrived once.
    ASSERT_EQ(plugin->received.size(), 2U);
    for (const auto& received : plugin->received) {
        EXPECT_EQ(received.selector, kSelector);
        EXPECT_EQ(received.index, kIndex);
        EXPECT_EQ(received.value, kValue);
        EXPECT_EQ(received.data, &data);
    }
}

// Two rows cross from one interface to the override on the other side, and two reach an override
// on their own side directly.
INSTANTIATE_TEST_SUITE_P(Sides, PluginPairedEntry,
                         ::testing::Values(PairedCase{"Plugin2OverriddenCalledThroughPlugin",
                                                      PairedProbe::Plugin2Side, View::Plugin},
                                           PairedCase{"Plugin2OverriddenCalledThroughPlugin2",
                                                      PairedProbe::Plugin2Side, View::Plugin2},
                                           PairedCase{"PluginOverriddenCalledThroughPlugin2",
                                                      PairedProbe::PluginSide, View::Plugin2},
                                           PairedCase{"PluginOverriddenCalledThroughPlugin",
                                                      PairedProbe::PluginSide, View::Plugin}),
                         RowName());

} // namespace
} // namespace qx::unit
