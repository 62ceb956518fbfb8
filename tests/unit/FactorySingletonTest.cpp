// The module's one factory: theFactory, addPluginClass, the load-time registration object
// and the export that hands the factory to the host.

#include "MpExport.h"
#include "MpFactory.h"
#include "support/ProbePlugin.h"

#include <gtest/gtest.h>

namespace qx::unit {
namespace {

int loadTimeCreations = 0;
int laterCreations = 0;

IMpUnknown* createAtLoad() {
    ++loadTimeCreations;
    return static_cast<IMpPlugin2*>(new ProbePlugin());
}
IMpUnknown* createLater() {
    ++laterCreations;
    return static_cast<IMpPlugin2*>(new ProbePlugin());
}

constexpr char16_t kLoadTimeId[] = u"QX Load Time Probe";
constexpr char16_t kLaterId[] = u"QX Later Probe";

// As a plugin's source file registers it: during static initialisation of this binary.
// NOLINTNEXTLINE(cert-err58-cpp)
const MpPluginRegistration loadTimeRegistration(0, kLoadTimeId, &createAtLoad);

// Creates through the singleton and releases; returns the result.
MpResult createThroughSingleton(const char16_t* identifier) {
    IMpUnknown* object = nullptr;
    const MpResult result = theFactory().instantiateBare(identifier, 0, &object);
    if (object != nullptr) {
        object->release();
    }
    return result;
}

TEST(FactorySingleton, IsOneObjectForEveryCall) {
    EXPECT_EQ(&theFactory(), &theFactory());
}

TEST(FactorySingleton, HoldsTheRegistrationMadeAtLoadTime) {
    loadTimeCreations = 0;
    EXPECT_EQ(createThroughSingleton(kLoadTimeId), ResultOk);
    EXPECT_EQ(loadTimeCreations, 1);
}

TEST(FactorySingleton, AddPluginClassRegistersOnceAndKeepsTheFirstFunction) {
    laterCreations = 0;
    loadTimeCreations = 0;
    addPluginClass(0, kLaterId, &createLater);
    addPluginClass(0, kLaterId, &createAtLoad);
    EXPECT_EQ(createThroughSingleton(kLaterId), ResultOk);
    EXPECT_EQ(laterCreations, 1);
    EXPECT_EQ(loadTimeCreations, 0);
}

TEST(ModuleExport, HandsOutTheSingletonForEveryCall) {
    void* first = nullptr;
    void* second = nullptr;
    EXPECT_EQ(MP_GetFactory(&first), ResultOk);
    EXPECT_EQ(MP_GetFactory(&second), ResultOk);
    EXPECT_EQ(first, second);
    IMpUnknown* const expected = static_cast<IMpFactory2*>(&theFactory());
    EXPECT_EQ(first, expected);
    // The host reaches the factory's operations through what it was handed.
    void* again = nullptr;
    EXPECT_EQ(static_cast<IMpUnknown*>(first)->queryInterface(&kIidFactoryA, &again), ResultOk);
    EXPECT_EQ(again, first);
}

TEST(ModuleExport, RefusesANullSlot) {
    EXPECT_EQ(MP_GetFactory(nullptr), ResultFail);
}

} // namespace
} // namespace qx::unit
