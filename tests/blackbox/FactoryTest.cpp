// The factory's answers through the real module.

#include "ModuleFixture.h"

#include <array>
#include <string>

namespace qx::test {
namespace {

// Anything but null, so a test sees that the module cleared the slot.
int staleTarget = 0;
// Used only as an address to compare against. Nothing here reads through it, even where it is cast
// to IMpUnknown*.
void* const kStaleSlot = &staleTarget;
using FactoryTest = ModuleFixture;

// Looks the entry up by name and calls it once more. Comparing addresses with the fixture's
// factory shows that a further call hands out the same object instead of building a new one.
TEST_F(FactoryTest, EveryCallOfTheEntryGivesTheSameFactory) {
    const auto getFactory = module->function<GetFactoryFn>(kGetFactoryName);
    void* again = kStaleSlot;
    ASSERT_EQ(getFactory(&again), ResultOk);
    EXPECT_EQ(again, static_cast<void*>(factory));
    EXPECT_EQ(getFactory(nullptr), ResultFail);
}

// The slots are compared as raw addresses, so the three identifiers must lead to the same
// interface pointer, not merely to the same object.
TEST_F(FactoryTest, AnswersItsThreeIdentifiersWithOnePointer) {
    for (const MpGuid& own : {iid::kFactoryA, iid::kFactoryB, iid::kUnknown}) {
        void* slot = kStaleSlot;
        EXPECT_EQ(factory->queryInterface(&own, &slot), ResultOk);
        EXPECT_EQ(slot, static_cast<void*>(factory));
    }
}

TEST_F(FactoryTest, RefusesOtherIdentifiersWithANullSlot) {
    MpGuid lastByteOff = iid::kFactoryA;
    // Flips one bit in the last byte, so a comparison that stopped before that byte would wrongly
    // accept this identifier.
    lastByteOff.data4[7] ^= 1u;
    for (const MpGuid& foreign :
         {iid::kComIdentity, iid::kPlugin, iid::kPlugin2, iid::kHostServices, lastByteOff}) {
        void* slot = kStaleSlot;
        EXPECT_EQ(factory->queryInterface(&foreign, &slot), ResultUnavailable);
        EXPECT_EQ(slot, nullptr);
    }
}

TEST_F(FactoryTest, CountsNoReferencesAndStaysUsable) {
    constexpr int kCalls = 100;
    for (int i = 0; i < kCalls; ++i) {
        EXPECT_EQ(factory->addRef(), 1);
    }
    // Releases twice as often as it added: 100 addRef calls against 200 release calls. A factory
    // that really counted would reach zero on the way; this one keeps answering 1, and the
    // creation below shows that it still works.
    for (int i = 0; i < kCalls * 2; ++i) {
        EXPECT_EQ(factory->release(), 1);
    }
    IMpUnknown* created = nullptr;
    ASSERT_EQ(factory->instantiateBare(kNanfallId, kNanfallSubType, &created), ResultOk);
    ASSERT_NE(created, nullptr);
    // The answer 0 means that the caller held the only reference to the new plugin.
    EXPECT_EQ(created->release(), 0);
}

TEST_F(FactoryTest, InstantiateAttachesTheHostAndBareLeavesItOut) {
    RecordingHost host;
    Ref<IMpPlugin2> plugin(instantiateNanfall(&host));
    ASSERT_NE(plugin.get(), nullptr);
    EXPECT_EQ(host.trace(), (std::vector<std::string>{"queryInterface(kIidHostAux)",
                                                      "queryInterface(kIidHostServices)"}));
    // The creation hands out the IMpPlugin2 view.
    void* view = nullptr;
    ASSERT_EQ(plugin->queryInterface(&iid::kPlugin2, &view), ResultOk);
    EXPECT_EQ(view, static_cast<void*>(plugin.get()));
    // The query above added a second reference through a raw pointer, so it is given back by hand.
    // The count goes from 2 to 1, which leaves the one that plugin releases.
    EXPECT_EQ(plugin->release(), 1);

    // Drops the calls recorded while attaching, so the last check sees only what the bare creation
    // causes.
    host.clear();
    IMpUnknown* bare = nullptr;
    ASSERT_EQ(factory->instantiateBare(kNanfallId, kNanfallSubType, &bare), ResultOk);
    ASSERT_NE(bare, nullptr);
    EXPECT_EQ(bare->release(), 0);
    EXPECT_TRUE(host.calls().empty()) << testing::PrintToString(host.trace());
}

TEST_F(FactoryTest, InstantiateWithoutAHostCreatesAnUnattachedPlugin) {
    Ref<IMpPlugin2> plugin(instantiateNanfall(nullptr));
    ASSERT_NE(plugin.get(), nullptr);
    // The host can still attach itself later.
    RecordingHost host;
    EXPECT_EQ(plugin->setHost(host.asUnknown()), ResultOk);
    EXPECT_EQ(host.servicesReferences(), 1);
    // Releases the plugin while host is still alive. host is declared after plugin and would be
    // destroyed first at the end of the scope. The services reference taken by setHost must be
    // gone once the count reaches 0.
    EXPECT_EQ(plugin.reset(), 0);
    EXPECT_EQ(host.servicesReferences(), 0);
}

TEST_F(FactoryTest, NullSlotOrIdentifierFailsAndCreatesNothing) {
    RecordingHost host;
    EXPECT_EQ(factory->instantiate(kNanfallId, kNanfallSubType, host.asUnknown(), nullptr),
              ResultFail);
    EXPECT_EQ(factory->instantiateBare(kNanfallId, kNanfallSubType, nullptr), ResultFail);

    IMpUnknown* slot = static_cast<IMpUnknown*>(kStaleSlot);
    EXPECT_EQ(factory->instantiate(nullptr, kNanfallSubType, host.asUnknown(), &slot), ResultFail);
    EXPECT_EQ(slot, nullptr);
    // The failed call before this one cleared the slot, so it is made stale again; otherwise the
    // next null check would prove nothing.
    slot = static_cast<IMpUnknown*>(kStaleSlot);
    EXPECT_EQ(factory->instantiateBare(nullptr, kNanfallSubType, &slot), ResultFail);
    EXPECT_EQ(slot, nullptr);
    EXPECT_TRUE(host.calls().empty()) << testing::PrintToString(host.trace());
}

// A key that no creation may accept. Unlike a null identifier, which gives ResultFail, it is
// readable but matches nothing, so the answer is ResultUnavailable.
struct Refusal {
    const char* name;
    const char16_t* identifier;
    std::int32_t subType;
    // Printed by name in test listings.
    friend std::ostream& operator<<(std::ostream& out, const Refusal& c) { return out << c.name; }
};

class FactoryRefusalTest : public ModuleFixture, public testing::WithParamInterface<Refusal> {};

TEST_P(FactoryRefusalTest, AnswersUnavailableWithANullSlotFromBothCreations) {
    const Refusal& refusal = GetParam();
    RecordingHost host;
    IMpUnknown* slot = static_cast<IMpUnknown*>(kStaleSlot);
    EXPECT_EQ(factory->instantiate(refusal.identifier, refusal.subType, host.asUnknown(), &slot),
              ResultUnavailable);
    EXPECT_EQ(slot, nullptr);
    slot = static_cast<IMpUnknown*>(kStaleSlot);
    EXPECT_EQ(factory->instantiateBare(refusal.identifier, refusal.subType, &slot),
              ResultUnavailable);
    EXPECT_EQ(slot, nullptr);
    EXPECT_TRUE(host.calls().empty());
}

// The first two cases vary only the subtype. The others keep subtype 0 and vary letter case,
// blanks or length, so the identifier has to match exactly and as a whole.
INSTANTIATE_TEST_SUITE_P(Keys, FactoryRefusalTest,
                         testing::Values(Refusal{"SubTypeOne", u"QX Nanfall", 1},
                                         Refusal{"SubTypeMinusOne", u"QX Nanfall", -1},
                                         Refusal{"LowerCase", u"qx nanfall", 0},
                                         Refusal{"UpperCase", u"QX NANFALL", 0},
                                         Refusal{"TrailingBlank", u"QX Nanfall ", 0},
                                         Refusal{"LeadingBlank", u" QX Nanfall", 0},
                                         Refusal{"Prefix", u"QX Nanfal", 0},
                                         Refusal{"Empty", u"", 0}),
                         ByCaseName());

// What a short buffer receives around the build text.
constexpr char16_t kUnitCanary = u'#';

// One capacity and its outcome. Capacity counts char16_t units and includes the closing zero.
struct BuildInfoCase {
    const char* name;
    std::int32_t capacity;
    MpResult result;
    std::u16string_view written; // without its zero unit; none at all for a capacity below 1
    // Printed by name in test listings.
    friend std::ostream& operator<<(std::ostream& out, const BuildInfoCase& c) {
        return out << c.name;
    }
};

class BuildInfoTest : public ModuleFixture, public testing::WithParamInterface<BuildInfoCase> {};

TEST_P(BuildInfoTest, WritesWithinCapacity) {
    const BuildInfoCase& c = GetParam();
    // Larger than the largest capacity tested, 40, so a write past the stated capacity still lands
    // inside the array and shows up as a lost canary.
    constexpr std::size_t kRoom = 64;
    std::array<char16_t, kRoom> text{};
    text.fill(kUnitCanary);
    std::int32_t revision = 0;
    EXPECT_EQ(factory->reportBuildInfo(&revision, c.capacity, text.data()), c.result);

    std::u16string expected(c.written);
    if (c.capacity > 0) {
        expected.push_back(u'\0');
    }
    // Units past the text and its zero must still hold the canary. With capacity 10 that is 9 text
    // units, one zero and 54 canaries.
    expected.resize(kRoom, kUnitCanary);
    EXPECT_EQ(std::u16string(text.data(), text.size()), expected);
    if (c.result == ResultOk) {
        EXPECT_EQ(revision, kRevision);
    }
}

// The text has 27 units, so 28 is the smallest capacity that succeeds. With 27, the call fails but
// still leaves 26 units and a zero. With 1, only the zero fits, and at 0 or below the buffer stays
// untouched.
INSTANTIATE_TEST_SUITE_P(
    Capacities, BuildInfoTest,
    testing::Values(BuildInfoCase{"Exact", 28, ResultOk, kBuildText},
                    BuildInfoCase{"Ample", 40, ResultOk, kBuildText},
                    BuildInfoCase{"OneShort", 27, ResultFail, kBuildText.substr(0, 26)},
                    BuildInfoCase{"Ten", 10, ResultFail, kBuildText.substr(0, 9)},
                    BuildInfoCase{"One", 1, ResultFail, u""},
                    BuildInfoCase{"Zero", 0, ResultFail, u""},
                    BuildInfoCase{"Negative", -1, ResultFail, u""}),
    ByCaseName());

// A capacity of 28 would be enough for the whole text, so the null buffer alone causes the
// failure.
TEST_F(FactoryTest, BuildInfoWithoutATextBufferFails) {
    std::int32_t revision = 0;
    EXPECT_EQ(factory->reportBuildInfo(&revision, 28, nullptr), ResultFail);
}

} // namespace
} // namespace qx::test
