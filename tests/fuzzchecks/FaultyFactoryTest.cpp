// The factory harness run against a factory that each time gets one answer wrong: every
// wrong answer must stop the run, and the same scripts against the module's own entry pass.

#include "FactoryScript.h"
#include "FactoryScriptWriter.h"
#include "MpFactory.h"
#include "Nanfall.h"
#include "NanfallTargets.h"
#include "qx/MpPluginInterfaces.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qx::fuzz {
namespace {

using factory_script::IdentifierKind;

// A parameterised test hands each fault to runAgainst, which puts a FaultyFactory behind an entry
// function, plays one script through runFactoryScript and compares the violation it returns with
// the one expected. FaultyFactory passes requests to a real MpFactory and alters either the
// request on its way in or the answer on its way out. The entry functions receive only an output
// slot, so they find the factory through currentFactory, which has to be set before a script runs.
// The last test plays the same script against the module's own entry.
enum class Fault {
    None,
    IgnoresCase,       // finds "qx nanfall" too
    KeepsStaleSlot,    // leaves the caller's slot as it was when it finds nothing
    UnterminatedText,  // fills a short buffer without a zero unit
    WritesWithoutRoom, // writes a zero unit at capacity 0
    AnswersPluginIid,  // answers kIidPlugin with itself
    KeepsAReference,   // keeps one reference to each created plugin
    ChangesIdentity,   // MP_GetFactory hands out another pointer the second time
};

// 27 units without the terminator. The harness gets it as the expected text, and UnterminatedText
// copies its start.
constexpr std::u16string_view kBuildText = u"MS Compiler V1938 (Release)";

// The module's own factory, with one fault added in front of it.
class FaultyFactory final : public IMpFactory2 {
public:
    explicit FaultyFactory(Fault builtIn) : fault(builtIn) {
        real.addClass(kNanfallSubType, kNanfallIdentifier, &createNanfall);
    }
    // Gives back the references taken in answered(). The factory is local to runAgainst, so this
    // happens only after the harness has returned its verdict.
    ~FaultyFactory() {
        for (IMpUnknown* kept : keptPlugins) {
            kept->release();
        }
    }
    // A copy would own the same kept references and release them a second time.
    FaultyFactory(const FaultyFactory&) = delete;
    FaultyFactory& operator=(const FaultyFactory&) = delete;
    FaultyFactory(FaultyFactory&&) = delete;
    FaultyFactory& operator=(FaultyFactory&&) = delete;

    MpResult queryInterface(const MpGuid* iid, void** out) noexcept override {
        if (fault == Fault::AnswersPluginIid && out != nullptr && *iid == kIidPlugin) {
            *out = static_cast<IMpFactory2*>(this);
            return ResultOk;
        }
        // The real factory decides which interfaces exist, but its pointer is then replaced by
        // this object. Otherwise the harness would go on to call the real factory directly and
        // bypass the faults.
        if (out != nullptr && real.queryInterface(iid, out) == ResultOk) {
            *out = static_cast<IMpFactory2*>(this);
            return ResultOk;
        }
        return out == nullptr ? ResultFail : ResultUnavailable;
    }
    // The count is constant because scope decides the lifetime: no release() deletes the object.
    std::int32_t addRef() noexcept override { return 1; }
    std::int32_t release() noexcept override { return 1; }

    MpResult instantiate(const char16_t* identifier, std::int32_t subType, IMpUnknown* host,
                         IMpUnknown** out) noexcept override {
        // Read before the call, since the real factory may overwrite the slot and KeepsStaleSlot
        // needs the old value.
        IMpUnknown* const before = out != nullptr ? *out : nullptr;
        const MpResult result = real.instantiate(renamed(identifier), subType, host, out);
        return answered(result, before, out);
    }
    MpResult instantiateBare(const char16_t* identifier, std::int32_t subType,
                             IMpUnknown** out) noexcept override {
        IMpUnknown* const before = out != nullptr ? *out : nullptr;
        const MpResult result = real.instantiateBare(renamed(identifier), subType, out);
        return answered(result, before, out);
    }
    MpResult reportBuildInfo(std::int32_t* revision, std::int32_t capacity,
                             char16_t* text) noexcept override {
        if (fault == Fault::WritesWithoutRoom && capacity == 0 && text != nullptr) {
            text[0] = u'\0';
            return ResultFail;
        }
        // Capacity 5 yields the five units "MS Co" and no zero. The revision is still filled in,
        // so the missing terminator is what stands out.
        if (fault == Fault::UnterminatedText && text != nullptr && capacity > 0 &&
            capacity < static_cast<std::int32_t>(kBuildText.size())) {
            std::copy_n(kBuildText.begin(), capacity, text);
            if (revision != nullptr) {
                *revision = kSdkRevision;
            }
            return ResultFail;
        }
        return real.reportBuildInfo(revision, capacity, text);
    }

private:
    const char16_t* renamed(const char16_t* identifier) const noexcept {
        // Only this one lower-case spelling is mapped to the registered identifier; other names,
        // and null, pass through unchanged.
        if (fault == Fault::IgnoresCase && identifier != nullptr &&
            std::u16string_view(identifier) == u"qx nanfall") {
            return kNanfallIdentifier;
        }
        return identifier;
    }
    // The result code is passed on as it came; a fault here shows only in the slot or in the
    // plugin's reference count.
    MpResult answered(MpResult result, IMpUnknown* before, IMpUnknown** out) noexcept {
        if (fault == Fault::KeepsStaleSlot && result == ResultUnavailable) {
            *out = before;
        }
        // The extra reference keeps the plugin alive after the harness has released its own.
        if (fault == Fault::KeepsAReference && result == ResultOk && *out != nullptr) {
            (*out)->addRef();
            keptPlugins.push_back(*out);
        }
        return result;
    }

    Fault fault;
    MpFactory real;
    std::vector<IMpUnknown*> keptPlugins;
};

// Points to a local of runAgainst, so it is valid only while a script runs.
FaultyFactory* currentFactory = nullptr;
int entryCalls = 0;

MpResult faultyEntry(void** out) noexcept {
    if (out == nullptr) {
        return ResultFail;
    }
    return currentFactory->queryInterface(&kIidUnknown, out);
}

MpResult changingEntry(void** out) noexcept {
    // Static, so the second pointer stays valid after the call, and without a fault, so that only
    // the identity differs.
    static FaultyFactory second(Fault::None);
    if (out == nullptr) {
        return ResultFail;
    }
    // The first call with a slot counts to 1 and gets currentFactory, the second counts to 2 and
    // gets the other factory. runAgainst resets the count, or a later run would start with the
    // wrong one.
    FaultyFactory* const answer = ++entryCalls > 1 ? &second : currentFactory;
    return answer->queryInterface(&kIidUnknown, out);
}

FactoryViolation runAgainst(Fault fault, const std::vector<std::uint8_t>& script) {
    static ScriptMemory memory;
    static RecordingHost host;
    FaultyFactory factory(fault);
    currentFactory = &factory;
    entryCalls = 0;
    // ChangesIdentity lives in the entry function alone; FaultyFactory has no branch for it.
    FactoryRunContext context{fault == Fault::ChangesIdentity ? &changingEntry : &faultyEntry,
                              kNanfallIdentifier,
                              kBuildText,
                              kSdkRevision,
                              memory,
                              host};
    return runFactoryScript(context, script);
}

// Every request the harness makes, once each.
std::vector<std::uint8_t> everyRequest() {
    // The 27 units of kBuildText and their terminator, so the text just fits.
    constexpr std::int32_t kFullCapacity = 28;
    constexpr std::int32_t kShortCapacity = 5;
    // One script serves every case, so it must contain the trigger of each fault: the "qx nanfall"
    // creation for IgnoresCase, the short capacity for UnterminatedText, capacity 0 for
    // WritesWithoutRoom.
    return FactoryScriptWriter()
        .create(false, IdentifierKind::Registered, {}, 0)
        .create(true, IdentifierKind::Registered, {}, 0)
        .create(false, IdentifierKind::Random, u"qx nanfall", 0)
        .create(true, IdentifierKind::Registered, {}, 1)
        .buildInfo(kFullCapacity)
        .buildInfo(kShortCapacity)
        .buildInfo(0)
        .query(0)
        .query(3)
        .entry()
        .bytes();
}

// The name also becomes the test's name in GoogleTest, so it must be unique and made of letters
// and digits.
struct FaultCase {
    const char* name;
    Fault fault;
    FactoryViolation expected;
};

class FaultyFactoryTest : public testing::TestWithParam<FaultCase> {};

TEST_P(FaultyFactoryTest, TheHarnessNamesTheWrongAnswer) {
    const FaultCase& c = GetParam();
    EXPECT_EQ(runAgainst(c.fault, everyRequest()), c.expected) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Faults, FaultyFactoryTest,
    testing::Values(
        FaultCase{"NoFault", Fault::None, FactoryViolation::None},
        FaultCase{"IgnoresCase", Fault::IgnoresCase, FactoryViolation::CreationAnswer},
        FaultCase{"KeepsStaleSlot", Fault::KeepsStaleSlot, FactoryViolation::CreationAnswer},
        FaultCase{"KeepsAReference", Fault::KeepsAReference, FactoryViolation::CreatedObjectBroken},
        FaultCase{"UnterminatedText", Fault::UnterminatedText, FactoryViolation::BuildInfoAnswer},
        FaultCase{"WritesWithoutRoom", Fault::WritesWithoutRoom,
                  FactoryViolation::TextOutsideCapacity},
        FaultCase{"AnswersPluginIid", Fault::AnswersPluginIid, FactoryViolation::QueryAnswer},
        FaultCase{"ChangesIdentity", Fault::ChangesIdentity, FactoryViolation::EntryAnswer}),
    [](const testing::TestParamInfo<FaultCase>& row) { return std::string(row.param.name); });

TEST(ModuleFactoryScriptTest, TheModulesEntryAnswersEveryRequestRightly) {
    EXPECT_EQ(runModuleFactory(everyRequest()), FactoryViolation::None);
}

} // namespace
} // namespace qx::fuzz
