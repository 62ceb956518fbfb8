// The factory's registry, its two creation operations and their refusals, its identity
// answers and the build information, on a factory of the test's own.

#include "MpAudioPin.h"
#include "MpFactory.h"
#include "support/ProbePlugin.h"
#include "support/RecordingHost.h"
#include "support/RowName.h"

#include <gtest/gtest.h>

#include <array>
#include <limits>
#include <new>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace qx::unit {
namespace {

// How often each creation function ran; reset by every test.
struct Creations {
    int a = 0;
    int b = 0;
    // Tells a creation that ran and returned null from one that never ran; the caller's slot is
    // null after both.
    int null = 0;
};
Creations creations;

// The cast fixes which IMpUnknown goes out: the base of the IMpPlugin2 view. Tests go back with
// static_cast<IMpPlugin2*>(object), which is valid only for that base, so both casts have to
// change together.
IMpUnknown* createA() {
    ++creations.a;
    return static_cast<IMpPlugin2*>(new ProbePlugin());
}
// Makes the same kind of object as createA; only the counter shows which registration was used.
IMpUnknown* createB() {
    ++creations.b;
    return static_cast<IMpPlugin2*>(new ProbePlugin());
}
// Creation that succeeds without an object: the factory answers ResultOk and the slot holds null.
IMpUnknown* createNull() {
    ++creations.null;
    return nullptr;
}
// The throwing functions count nothing, so their rows say Made::Nothing although the function did
// run. The exception has to end inside the factory and come out as ResultFail.
IMpUnknown* throwRuntimeError() {
    throw std::runtime_error("creation failed");
}
IMpUnknown* throwNonStandard() {
    throw 42; // NOLINT(hicpp-exception-baseclass): anything at all may be thrown
}
// Running out of memory gets no answer of its own: its row expects ResultFail, as for the other
// throwing functions.
IMpUnknown* throwBadAlloc() {
    throw std::bad_alloc();
}

// A plugin whose constructor takes the largest id, so its next registerPin has none left.
class PinIdsExhausted final : public ProbePlugin {
public:
    // The second registration needs an id above the largest one and throws std::overflow_error.
    // The exception leaves the constructor, so no plugin exists, new gives the memory back, and
    // createPinIdsExhausted passes the exception on to the factory.
    PinIdsExhausted() {
        registerPinWithId(std::numeric_limits<std::int32_t>::max(), first);
        registerPin(second);
    }

private:
    AudioOutPin first;
    AudioOutPin second;
};
IMpUnknown* createPinIdsExhausted() {
    return static_cast<IMpPlugin2*>(new PinIdsExhausted());
}

// An object that is no plugin: there is nothing to attach.
class PlainObject final : public IMpUnknown {
public:
    MpResult queryInterface(const MpGuid* /*iid*/, void** out) noexcept override {
        *out = nullptr;
        // Every identifier is refused, so instantiate cannot get an attachment interface from this
        // object.
        return ResultUnavailable;
    }
    std::int32_t addRef() noexcept override { return ++count; }
    std::int32_t release() noexcept override {
        // The new count is kept in a local because the member must not be read once the object has
        // deleted itself.
        const std::int32_t left = --count;
        if (left == 0) {
            delete this;
        }
        return left;
    }

private:
    // Private, so an object can only end through release and cannot be placed on the stack.
    ~PlainObject() = default;
    // The first reference belongs to whoever receives the object from the creation function; one
    // release ends it.
    std::int32_t count = 1;
};
IMpUnknown* createPlainObject() {
    return new PlainObject();
}

// Written into a slot before a call, so a test sees that the call stored null.
int staleTarget = 0;
// Never called through: only compared with what a call leaves in the slot.
IMpUnknown* const kStaleSlot = reinterpret_cast<IMpUnknown*>(&staleTarget);

// The lookup rows vary the case, the ends and the length of this identifier.
constexpr char16_t kProbeId[] = u"QX Probe";
// 27 units without the terminating zero; the copied counts in the capacity table are measured
// against it.
constexpr std::u16string_view kBuildText = u"MS Compiler V1938 (Release)";

// The lookup and refusal tests run on both operations, which share the same rules for keys,
// results and the slot and differ only in the attachment.
enum class Operation { Instantiate, InstantiateBare };

// Becomes part of a test name, so the result may hold only letters, digits and underscores.
std::string nameOf(Operation operation) {
    return operation == Operation::Instantiate ? "instantiate" : "instantiateBare";
}

class FactoryTest : public ::testing::Test {
protected:
    // The counters outlive the fixture because creation functions are plain function pointers and
    // cannot reach its members. Without the reset, counts from an earlier test would carry over.
    void SetUp() override { creations = {}; }

    // The host is passed to instantiate alone; instantiateBare has no parameter for it.
    MpResult create(Operation operation, const char16_t* identifier, std::int32_t subType,
                    IMpUnknown** out) {
        return operation == Operation::Instantiate
                   ? factory.instantiate(identifier, subType, host.unknown(), out)
                   : factory.instantiateBare(identifier, subType, out);
    }

    // A new factory for each test, so its registry starts empty and no registration reaches
    // another test.
    MpFactory factory;
    // Must stay above host: members are initialized in the order of declaration, and host is built
    // from this journal.
    Journal hostJournal;
    RecordingHost host{hostJournal};
};

// --- identity -----------------------------------------------------------------------------

struct IdentityCase {
    const char* name;
    MpGuid iid;
    // True: ResultOk and the factory's pointer. False: ResultUnavailable and a null slot.
    bool answered;
};

// Refused although kIidUnknown is answered, so the two identifiers must not be confused.
constexpr MpGuid kComIdentity = {0x00000000, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
constexpr MpGuid kFactoryALastByteDiffers = {
    0x91C3D2EE, 0xC701, 0x4F35, {0x91, 0xA6, 0x09, 0x4D, 0xC7, 0xE0, 0x59, 0x77}};

class FactoryIdentity : public FactoryTest, public ::testing::WithParamInterface<IdentityCase> {};

TEST_P(FactoryIdentity, AnswersItsThreeIdentifiersWithOnePointerAndRefusesOthers) {
    const IdentityCase& row = GetParam();
    // Starts as a non-null pointer, so a refusal that left the slot alone would be noticed.
    void* slot = kStaleSlot;
    const MpResult result = factory.queryInterface(&row.iid, &slot);
    if (row.answered) {
        EXPECT_EQ(result, ResultOk);
        // The slot is a void pointer, so this compares the exact address. All three identifiers
        // must give the IMpFactory2 view, whichever of them was asked for.
        EXPECT_EQ(slot, static_cast<IMpFactory2*>(&factory));
    } else {
        EXPECT_EQ(result, ResultUnavailable);
        EXPECT_EQ(slot, nullptr);
    }
}

INSTANTIATE_TEST_SUITE_P(Identifiers, FactoryIdentity,
                         ::testing::Values(IdentityCase{"FactoryA", kIidFactoryA, true},
                                           IdentityCase{"FactoryB", kIidFactoryB, true},
                                           IdentityCase{"Unknown", kIidUnknown, true},
                                           IdentityCase{"ComIdentity", kComIdentity, false},
                                           IdentityCase{"FactoryALastByteDiffers",
                                                        kFactoryALastByteDiffers, false},
                                           IdentityCase{"Plugin", kIidPlugin, false},
                                           IdentityCase{"Plugin2", kIidPlugin2, false},
                                           IdentityCase{"HostServices", kIidHostServices, false}),
                         RowName());

// The factory is a member of the fixture. A release that counted down to zero and deleted it would
// destroy an object that was never allocated on its own, so both calls answer 1 whatever came
// before.
TEST_F(FactoryTest, CountsNoReferencesAndStaysUsableAfterAnyNumberOfReleases) {
    constexpr int kManyCalls = 1000;
    for (int i = 0; i < kManyCalls; ++i) {
        ASSERT_EQ(factory.addRef(), 1);
    }
    for (int i = 0; i < kManyCalls; ++i) {
        ASSERT_EQ(factory.release(), 1);
    }
    // After the releases the factory must still answer a query, take a registration and create an
    // object.
    void* slot = nullptr;
    EXPECT_EQ(factory.queryInterface(&kIidFactoryB, &slot), ResultOk);
    factory.addClass(0, kProbeId, &createA);
    IMpUnknown* object = nullptr;
    ASSERT_EQ(factory.instantiateBare(kProbeId, 0, &object), ResultOk);
    ASSERT_NE(object, nullptr);
    object->release();
}

// --- the registry and both creation operations ----------------------------------------------

using CreateFn = IMpUnknown* (*)();

// Sub type and identifier form the key together: the same identifier under sub types 0 and 1 is
// two entries.
struct Registration {
    std::int32_t subType;
    std::u16string identifier;
    CreateFn createFn;
};

// Names the creation function whose counter must read 1. ByNull means that createNull ran, yet
// there is no object to release.
enum class Made { Nothing, ByA, ByB, ByNull };

struct LookupCase {
    // Used as the end of the test name, so it must be unique within the table and free of blanks.
    const char* name;
    std::vector<Registration> registrations;
    std::int32_t subType;
    std::u16string identifier;
    MpResult expected;
    Made made;
};

class FactoryLookup : public FactoryTest,
                      public ::testing::WithParamInterface<std::tuple<Operation, LookupCase>> {};

// Each row registers its entries, asks once and then checks four things: the result, which
// function ran, the slot and what the host was asked.
TEST_P(FactoryLookup, FindsExactlyTheRegisteredKeyAndReportsWhatCreationDid) {
    const auto& [operation, row] = GetParam();
    // The order matters: for a key registered twice, the earlier entry is the one that counts.
    for (const Registration& registration : row.registrations) {
        factory.addClass(registration.subType, registration.identifier, registration.createFn);
    }
    IMpUnknown* slot = kStaleSlot;
    // The identifier goes in as a pointer to a zero-terminated string, and the slot starts stale
    // to prove that it is written on every path.
    EXPECT_EQ(create(operation, row.identifier.c_str(), row.subType, &slot), row.expected);

    const bool objectMade = row.made == Made::ByA || row.made == Made::ByB;
    // Comparing with exactly 1 or 0 also catches a function that is called twice or called for
    // another key.
    EXPECT_EQ(creations.a, row.made == Made::ByA ? 1 : 0);
    EXPECT_EQ(creations.b, row.made == Made::ByB ? 1 : 0);
    EXPECT_EQ(creations.null, row.made == Made::ByNull ? 1 : 0);
    // Null is expected after a failed lookup, after an exception and after createNull, although
    // the last one reports ResultOk.
    EXPECT_EQ(slot != nullptr, objectMade);
    // Only instantiate attaches, and only to an object that was made.
    const bool attached = objectMade && operation == Operation::Instantiate;
    // The order is part of the expectation: the aux interface is asked for first, then the
    // services.
    const std::vector<Entry> attachment = {hostQuery(AskedAux), hostQuery(AskedServices)};
    EXPECT_EQ(hostJournal.entries, attached ? attachment : std::vector<Entry>());
    if (objectMade) {
        slot->release();
    }
}

// The usual entry: sub type 0, the probe identifier and createA.
Registration probeA() {
    return {0, kProbeId, &createA};
}

// Identifiers match unit by unit, without folding case or trimming blanks. A null function makes
// its key ResultUnavailable and still occupies it, so a later entry for the same key is not
// reached. A function that returns null gives ResultOk, and one that throws gives ResultFail. The
// units FFFF and 7FFF differ only in the top bit and must stay two keys.
INSTANTIATE_TEST_SUITE_P(
    Keys, FactoryLookup,
    ::testing::Combine(
        ::testing::Values(Operation::Instantiate, Operation::InstantiateBare),
        ::testing::Values(
            LookupCase{"Registered", {probeA()}, 0, kProbeId, ResultOk, Made::ByA},
            LookupCase{"EmptyRegistry", {}, 0, kProbeId, ResultUnavailable, Made::Nothing},
            LookupCase{"OtherSubType", {probeA()}, 1, kProbeId, ResultUnavailable, Made::Nothing},
            LookupCase{"OtherCase", {probeA()}, 0, u"QX probe", ResultUnavailable, Made::Nothing},
            LookupCase{
                "TrailingBlank", {probeA()}, 0, u"QX Probe ", ResultUnavailable, Made::Nothing},
            LookupCase{
                "LeadingBlank", {probeA()}, 0, u" QX Probe", ResultUnavailable, Made::Nothing},
            LookupCase{"ProperPrefix", {probeA()}, 0, u"QX Prob", ResultUnavailable, Made::Nothing},
            LookupCase{
                "ExtendedByOneUnit", {probeA()}, 0, u"QX Probes", ResultUnavailable, Made::Nothing},
            LookupCase{"FirstRegistrationWins",
                       {probeA(), {0, kProbeId, &createB}},
                       0,
                       kProbeId,
                       ResultOk,
                       Made::ByA},
            LookupCase{"SubTypeOneIsItsOwnEntry",
                       {probeA(), {1, kProbeId, &createB}},
                       1,
                       kProbeId,
                       ResultOk,
                       Made::ByB},
            LookupCase{"SubTypeZeroKeepsItsEntry",
                       {{1, kProbeId, &createB}, probeA()},
                       0,
                       kProbeId,
                       ResultOk,
                       Made::ByA},
            LookupCase{"NegativeSubTypeIsItsOwnEntry",
                       {probeA(), {-1, kProbeId, &createB}},
                       -1,
                       kProbeId,
                       ResultOk,
                       Made::ByB},
            LookupCase{"PrefixAndLongerAreTwoEntries",
                       {probeA(), {0, u"QX", &createB}},
                       0,
                       u"QX",
                       ResultOk,
                       Made::ByB},
            LookupCase{"HighCodeUnitsAreTheirOwnEntries",
                       {{0, u"\xFFFF", &createB}, {0, u"\x7FFF", &createA}},
                       0,
                       u"\xFFFF",
                       ResultOk,
                       Made::ByB},
            LookupCase{"EmptyIdentifier", {{0, u"", &createA}}, 0, u"", ResultOk, Made::ByA},
            LookupCase{"NullCreationFunction",
                       {{0, kProbeId, nullptr}},
                       0,
                       kProbeId,
                       ResultUnavailable,
                       Made::Nothing},
            LookupCase{"NullCreationFunctionBlocksLaterRegistration",
                       {{0, kProbeId, nullptr}, probeA()},
                       0,
                       kProbeId,
                       ResultUnavailable,
                       Made::Nothing},
            LookupCase{"CreationReturnsNull",
                       {{0, kProbeId, &createNull}},
                       0,
                       kProbeId,
                       ResultOk,
                       Made::ByNull},
            LookupCase{"CreationThrowsStandardException",
                       {{0, kProbeId, &throwRuntimeError}},
                       0,
                       kProbeId,
                       ResultFail,
                       Made::Nothing},
            LookupCase{"CreationThrowsNonStandardValue",
                       {{0, kProbeId, &throwNonStandard}},
                       0,
                       kProbeId,
                       ResultFail,
                       Made::Nothing},
            LookupCase{"CreationRunsOutOfMemory",
                       {{0, kProbeId, &throwBadAlloc}},
                       0,
                       kProbeId,
                       ResultFail,
                       Made::Nothing},
            LookupCase{"CreationRunsOutOfPinIds",
                       {{0, kProbeId, &createPinIdsExhausted}},
                       0,
                       kProbeId,
                       ResultFail,
                       Made::Nothing})),
    [](const auto& row) {
        // Gives names such as instantiate_Registered and instantiateBare_Registered.
        return nameOf(std::get<0>(row.param)) + "_" + std::get<1>(row.param).name;
    });

class FactoryRefusal : public FactoryTest, public ::testing::WithParamInterface<Operation> {};

TEST_P(FactoryRefusal, NullOutSlotFailsAndCreatesNothing) {
    // The key is registered, so the failure below can only come from the null slot.
    factory.addClass(0, kProbeId, &createA);
    const MpResult result = GetParam() == Operation::Instantiate
                                ? factory.instantiate(kProbeId, 0, host.unknown(), nullptr)
                                : factory.instantiateBare(kProbeId, 0, nullptr);
    EXPECT_EQ(result, ResultFail);
    EXPECT_EQ(creations.a, 0);
    // Nothing may happen before the slot is checked: no creation, and no question to the host.
    EXPECT_TRUE(hostJournal.entries.empty());
}

TEST_P(FactoryRefusal, NullIdentifierFailsWithANullSlotAndCreatesNothing) {
    factory.addClass(0, kProbeId, &createA);
    // The slot is valid here, so it must be set to null even though the call fails; a caller then
    // never sees an old pointer as a new object.
    IMpUnknown* slot = kStaleSlot;
    EXPECT_EQ(create(GetParam(), nullptr, 0, &slot), ResultFail);
    EXPECT_EQ(slot, nullptr);
    EXPECT_EQ(creations.a, 0);
    EXPECT_TRUE(hostJournal.entries.empty());
}

INSTANTIATE_TEST_SUITE_P(Operations, FactoryRefusal,
                         ::testing::Values(Operation::Instantiate, Operation::InstantiateBare),
                         [](const auto& row) { return nameOf(row.param); });

// --- attachment -------------------------------------------------------------------------

TEST_F(FactoryTest, InstantiateHandsOutThePluginWithTheHostAttached) {
    factory.addClass(0, kProbeId, &createA);
    IMpUnknown* object = nullptr;
    ASSERT_EQ(factory.instantiate(kProbeId, 0, host.unknown(), &object), ResultOk);
    // The static_cast undoes the one in createA; the dynamic_cast then checks that the object
    // really is a ProbePlugin.
    auto* plugin = dynamic_cast<ProbePlugin*>(static_cast<IMpPlugin2*>(object));
    ASSERT_NE(plugin, nullptr);
    // Both pointers must be the very interfaces that the host handed out for its two answers.
    EXPECT_EQ(plugin->attachedHost(), host.servicesInterface());
    EXPECT_EQ(plugin->attachedAux(), host.auxInterface());
    // The attachment takes no reference of the plugin: the caller's is the only one.
    EXPECT_EQ(object->release(), 0);
    // Checked after the last release, because the plugin holds the host's reference until it is
    // destroyed.
    EXPECT_EQ(host.outstandingReferences(), 0);
}

TEST_F(FactoryTest, InstantiateBareLeavesThePluginWithoutHostUntilTheHostAttaches) {
    factory.addClass(0, kProbeId, &createA);
    IMpUnknown* object = nullptr;
    ASSERT_EQ(factory.instantiateBare(kProbeId, 0, &object), ResultOk);
    // setHost is called through this view, as a host would do it, while plugin serves only to look
    // at the stored pointers.
    auto* view = static_cast<IMpPlugin2*>(object);
    auto* plugin = dynamic_cast<ProbePlugin*>(view);
    ASSERT_NE(plugin, nullptr);
    EXPECT_EQ(plugin->attachedHost(), nullptr);
    // No host was given to instantiateBare, so an entry here would mean that it found one some
    // other way.
    EXPECT_TRUE(hostJournal.entries.empty());

    // Attaching later by hand must lead to the same services pointer as instantiate does in one
    // step.
    EXPECT_EQ(view->setHost(host.unknown()), ResultOk);
    EXPECT_EQ(plugin->attachedHost(), host.servicesInterface());
    EXPECT_EQ(object->release(), 0);
}

// A null host is no error here. A direct setHost(nullptr) returns ResultFail, but instantiate
// still returns ResultOk and an object that can be used.
TEST_F(FactoryTest, InstantiateWithoutHostHandsOutTheObjectUnattached) {
    factory.addClass(0, kProbeId, &createA);
    IMpUnknown* object = nullptr;
    ASSERT_EQ(factory.instantiate(kProbeId, 0, nullptr, &object), ResultOk);
    auto* plugin = dynamic_cast<ProbePlugin*>(static_cast<IMpPlugin2*>(object));
    ASSERT_NE(plugin, nullptr);
    EXPECT_EQ(plugin->attachedHost(), nullptr);
    EXPECT_EQ(plugin->attachedAux(), nullptr);
    object->release();
}

TEST_F(FactoryTest, InstantiateOfAnObjectWithoutAttachmentInterfaceAsksTheHostNothing) {
    // PlainObject refuses every query, and that must not turn into a failure of instantiate: the
    // object goes out as it is.
    factory.addClass(0, kProbeId, &createPlainObject);
    IMpUnknown* object = nullptr;
    ASSERT_EQ(factory.instantiate(kProbeId, 0, host.unknown(), &object), ResultOk);
    ASSERT_NE(object, nullptr);
    EXPECT_TRUE(hostJournal.entries.empty());
    // Zero after one release shows that instantiate kept no reference of its own from trying to
    // attach.
    EXPECT_EQ(object->release(), 0);
}

// --- build information ------------------------------------------------------------------

constexpr char16_t kCanary = u'\xBEEF';
// Differs from the revision that the factory writes, so an untouched variable can be told from a
// written one.
constexpr std::int32_t kUntouchedRevision = -7;
// Larger than the text with its zero unit, which leaves canaries behind the end for every capacity
// in the table.
constexpr std::size_t kBufferUnits = 64;

struct BuildInfoCase {
    const char* name;
    // Counts the terminating zero as well, so the 27 units of text need a capacity of 28.
    std::int32_t capacity;
    MpResult expected;
    // Units of the text copied before the zero unit; -1: nothing at all is written.
    int copied;
};

class FactoryBuildInfo : public FactoryTest, public ::testing::WithParamInterface<BuildInfoCase> {};

// With capacity 10 the call fails, yet it stores the revision, the nine units of "MS Compil" and a
// zero at index 9. Everything from index 10 on must still be the canary.
TEST_P(FactoryBuildInfo, WritesWhatFitsAndNothingPastTheCapacity) {
    const BuildInfoCase& row = GetParam();
    std::array<char16_t, kBufferUnits> text{};
    text.fill(kCanary);
    std::int32_t revision = kUntouchedRevision;

    // ResultFail alone does not mean that nothing was written: a cut text fails as well but leaves
    // a usable, terminated string.
    EXPECT_EQ(factory.reportBuildInfo(&revision, row.capacity, text.data()), row.expected);

    // Stays 0 when nothing may be written, so the loop below then checks the whole buffer.
    std::size_t firstUntouched = 0;
    if (row.copied < 0) {
        // Without room for even the zero unit, the revision is held back too.
        EXPECT_EQ(revision, kUntouchedRevision);
    } else {
        const auto copied = static_cast<std::size_t>(row.copied);
        EXPECT_EQ(revision, kSdkRevision);
        EXPECT_EQ(std::u16string_view(text.data(), copied), kBuildText.substr(0, copied));
        // The text must end inside the capacity even when it was cut.
        EXPECT_EQ(text[copied], u'\0');
        firstUntouched = copied + 1;
    }
    // Runs to the end of the buffer rather than to the capacity, so a write at any later index is
    // found.
    for (std::size_t i = firstUntouched; i < text.size(); ++i) {
        ASSERT_EQ(text[i], kCanary) << "unit " << i << " was written";
    }
}

// One unit short drops only the closing bracket: 26 units and the zero fill 27. Capacity 1 leaves
// just the zero, so the text is empty. The lowest value is there because taking one off it for the
// zero would overflow.
INSTANTIATE_TEST_SUITE_P(
    Capacities, FactoryBuildInfo,
    ::testing::Values(
        BuildInfoCase{"Exact", kBuildTextCapacity, ResultOk, 27},
        BuildInfoCase{"Ample", static_cast<std::int32_t>(kBufferUnits), ResultOk, 27},
        BuildInfoCase{"OneShort", kBuildTextCapacity - 1, ResultFail, 26},
        BuildInfoCase{"Ten", 10, ResultFail, 9}, BuildInfoCase{"One", 1, ResultFail, 0},
        BuildInfoCase{"Zero", 0, ResultFail, -1}, BuildInfoCase{"Negative", -1, ResultFail, -1},
        BuildInfoCase{"Lowest", std::numeric_limits<std::int32_t>::min(), ResultFail, -1}),
    RowName());

TEST_F(FactoryTest, BuildTextIsTheCompilerNameWithItsVersionInPlainDigits) {
    std::array<char16_t, kBuildTextCapacity> text{};
    std::int32_t revision = 0;
    ASSERT_EQ(factory.reportBuildInfo(&revision, kBuildTextCapacity, text.data()), ResultOk);
    // Written out instead of using kSdkRevision, so that a change of the constant is noticed here.
    EXPECT_EQ(revision, 30800);
    // This view ends at the first zero unit, so the comparison also depends on the terminator. The
    // digits 1938 must appear without a grouping mark.
    EXPECT_EQ(std::u16string_view(text.data()), u"MS Compiler V1938 (Release)");
    EXPECT_EQ(std::u16string_view(text.data()).size(), 27U);
}

TEST_F(FactoryTest, BuildInfoWithoutTextBufferWritesNothing) {
    std::int32_t revision = kUntouchedRevision;
    // Revision pointer and capacity are both valid; the missing text buffer alone must make the
    // call fail before the revision is stored.
    EXPECT_EQ(factory.reportBuildInfo(&revision, kBuildTextCapacity, nullptr), ResultFail);
    EXPECT_EQ(revision, kUntouchedRevision);
}

} // namespace
} // namespace qx::unit
