// Attaching the host: the two questions, through every view that carries setHost, with the
// host's answers kept as given; and a plugin that has no host.

#include "support/EventList.h"
#include "support/ProbePlugin.h"
#include "support/RecordingHost.h"
#include "support/RowName.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qx::unit {
namespace {

enum class Through { OldSchool, Plugin2, Legacy };

// The cast decides through which interface setHost is called. Calling it on the plugin directly
// would not show that each of the three views reaches the same behaviour.
MpResult attach(ProbePlugin& plugin, Through through, IMpUnknown* host) {
    switch (through) {
    case Through::OldSchool:
        return static_cast<IoldSchoolInitialisation*>(&plugin)->setHost(host);
    case Through::Plugin2:
        return static_cast<IMpPlugin2*>(&plugin)->setHost(host);
    case Through::Legacy:
        return static_cast<IMpLegacyInitialization*>(&plugin)->setHost(host);
    }
    // Every enumerator returns inside the switch; this only gives the function a value on its
    // remaining path.
    return ResultOk;
}

std::string nameOf(Through through) {
    switch (through) {
    case Through::OldSchool:
        return "IoldSchoolInitialisation";
    case Through::Plugin2:
        return "IMpPlugin2";
    case Through::Legacy:
        return "IMpLegacyInitialization";
    }
    return "?";
}

// A code of the host's own, to show that setHost hands back what the host said instead of a fixed
// failure.
constexpr MpResult kOddRefusal = -7;

struct AttachCase {
    const char* name;
    bool offersServices;
    bool offersAux;
    // The host's answer for whatever it does not offer. It shows in the result only when the
    // services are refused; a refused aux interface still gives ResultOk.
    MpResult refusal;
};

class HostAttachment : public ::testing::TestWithParam<std::tuple<Through, AttachCase>> {};

TEST_P(HostAttachment, AsksForAuxThenServicesAndReturnsTheServicesAnswer) {
    const auto& [through, row] = GetParam();
    Journal journal;
    RecordingHost host(journal);
    host.offersServices = row.offersServices;
    host.offersAux = row.offersAux;
    host.refusal = row.refusal;
    // Declared after the host and therefore gone before it: an attached plugin gives its reference
    // back when it ends and needs the host alive for that.
    auto plugin = makePlugin();

    const MpResult result = attach(*plugin, through, host.unknown());

    EXPECT_EQ(result, row.offersServices ? ResultOk : row.refusal);
    // Both questions are asked in every row; neither answer cuts the other one short.
    EXPECT_EQ(journal.entries, (std::vector<Entry>{hostQuery(AskedAux), hostQuery(AskedServices)}));
    // The two answers are kept independently, so a plugin may hold the aux interface while it has
    // no services.
    EXPECT_EQ(plugin->attachedHost(), row.offersServices ? host.servicesInterface() : nullptr);
    EXPECT_EQ(plugin->attachedAux(), row.offersAux ? host.auxInterface() : nullptr);
}

// Three views times five rows of answers, which makes fifteen tests.
INSTANTIATE_TEST_SUITE_P(
    Answers, HostAttachment,
    ::testing::Combine(
        ::testing::Values(Through::OldSchool, Through::Plugin2, Through::Legacy),
        ::testing::Values(AttachCase{"BothOffered", true, true, ResultUnavailable},
                          AttachCase{"AuxRefused", true, false, ResultUnavailable},
                          AttachCase{"ServicesRefused", false, true, ResultUnavailable},
                          AttachCase{"ServicesRefusedWithOwnCode", false, true, kOddRefusal},
                          AttachCase{"BothRefused", false, false, ResultFail})),
    [](const auto& row) {
        return nameOf(std::get<0>(row.param)) + "_" + std::get<1>(row.param).name;
    });

TEST(HostReattachment, AsksAgainKeepsTheNewAnswersAndReleasesOnlyTheLastHost) {
    Journal firstJournal;
    Journal secondJournal;
    RecordingHost first(firstJournal);
    RecordingHost second(secondJournal);
    // A bare pointer, because the test itself has to choose the moment of the release and look at
    // the journals afterwards.
    auto* plugin = new ProbePlugin();
    ASSERT_EQ(plugin->setHost(first.unknown()), ResultOk);
    ASSERT_EQ(plugin->setHost(second.unknown()), ResultOk);

    EXPECT_EQ(secondJournal.entries,
              (std::vector<Entry>{hostQuery(AskedAux), hostQuery(AskedServices)}));
    EXPECT_EQ(plugin->attachedHost(), second.servicesInterface());
    EXPECT_EQ(plugin->attachedAux(), second.auxInterface());
    // Attaching to the second host makes no call to the first one.
    EXPECT_EQ(firstJournal.count(Call::HostRelease), 0);

    plugin->release();
    // Destruction gives back the services reference once; the aux interface is dropped without any
    // call to it.
    EXPECT_EQ(secondJournal.count(Call::HostRelease), 1);
    EXPECT_EQ(secondJournal.count(Call::AuxCall), 0);
    EXPECT_EQ(firstJournal.count(Call::HostRelease), 0);
    // The first host's reference is never given back: the host handed out one too many.
    EXPECT_EQ(first.outstandingReferences(), 1);
    EXPECT_EQ(second.outstandingReferences(), 0);
}

TEST(HostReattachment, WithoutHostFailsAndKeepsTheCurrentAttachment) {
    Journal journal;
    RecordingHost host(journal);
    auto plugin = makePlugin();
    ASSERT_EQ(plugin->setHost(host.unknown()), ResultOk);
    // Removes the two questions of the first attachment, so the check below sees only what the
    // null host causes.
    journal.clear();

    // The null host is refused before anything is stored or asked, so both pointers stay as they
    // were.
    EXPECT_EQ(plugin->setHost(nullptr), ResultFail);
    EXPECT_EQ(plugin->attachedHost(), host.servicesInterface());
    EXPECT_EQ(plugin->attachedAux(), host.auxInterface());
    EXPECT_TRUE(journal.entries.empty());
    // Still attached: an exhausted countdown still reaches this host.
    static_cast<IMpPlugin2*>(plugin.get())->process(16, nullptr);
    // One request in the journal proves that the kept services pointer is still used, not merely
    // still stored.
    EXPECT_EQ(journal.entries, (std::vector<Entry>{hostRequestSleep()}));
}

TEST(HostlessPlugin, ProcessesAndDestroysWithoutCallingAnyHost) {
    Journal journal;
    RecordingHost refusing(journal);
    refusing.offersServices = false;
    // Host and plugin write to the same journal, so any call to the host would appear among the
    // plugin's own entries.
    auto* attachedToNothing = new ProbePlugin(&journal);
    ASSERT_EQ(attachedToNothing->setHost(refusing.unknown()), ResultUnavailable);
    auto* neverAttached = new ProbePlugin(&journal);
    // The refused attachment has recorded its questions; from here on only processing and
    // destruction count.
    journal.clear();

    // Being refused by a host and never having met one must lead to the same behaviour.
    for (ProbePlugin* plugin : {attachedToNothing, neverAttached}) {
        // Exhausted countdown in the last segment: the sleep request has nobody to go to.
        plugin->setWork(&ProbePlugin::workA);
        static_cast<IMpPlugin2*>(plugin)->process(32, nullptr);
        // The block must run to its end and leave the position at 0 even though the sleep request
        // is dropped.
        EXPECT_EQ(plugin->position(), 0);
        plugin->release();
    }
    // The exact list rules out a sleep request and a release to the host that refused.
    EXPECT_EQ(journal.entries, (std::vector<Entry>{{Call::Destroyed}, {Call::Destroyed}}));
}

} // namespace
} // namespace qx::unit
