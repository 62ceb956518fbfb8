// Loading and unloading the built module as a host does.

#include "ModuleFixture.h"

namespace qx::test {
namespace {

TEST(ModuleLoad, ExportsTheFactoryEntryByItsPlainNameAndUnloads) {
    LoadedModule module(builtModulePath());
    ASSERT_TRUE(module.loaded()) << module.error();
    EXPECT_NE(module.symbol(kGetFactoryName), nullptr);
    // Neither the framework's nor the plugin's functions are reachable by name.
    EXPECT_EQ(module.symbol("createNanfall"), nullptr);
    // The Itanium-mangled spellings of qx::createNanfall() and qx::theFactory(). A C++ function
    // left visible is exported under such a name, so the plain-name lookup above would not find
    // it.
    EXPECT_EQ(module.symbol("_ZN2qx13createNanfallEv"), nullptr);
    EXPECT_EQ(module.symbol("_ZN2qx10theFactoryEv"), nullptr);
    EXPECT_TRUE(module.unload()) << module.error();
}

TEST(ModuleLoad, EachReloadHandsOutAWorkingFactory) {
    constexpr int kCycles = 5;
    for (int cycle = 0; cycle < kCycles; ++cycle) {
        SCOPED_TRACE(cycle);
        LoadedModule module(builtModulePath());
        ASSERT_TRUE(module.loaded()) << module.error();
        const auto getFactory = module.function<GetFactoryFn>(kGetFactoryName);
        ASSERT_NE(getFactory, nullptr);
        void* slot = nullptr;
        ASSERT_EQ(getFactory(&slot), ResultOk);
        // The void* has to go back through IMpUnknown, the type it is read as, before the
        // downcast; a direct cast to IMpFactory2 would skip any pointer adjustment between the
        // two.
        auto* const factory = static_cast<IMpFactory2*>(static_cast<IMpUnknown*>(slot));
        ASSERT_NE(factory, nullptr);

        RecordingHost host;
        IMpUnknown* created = nullptr;
        ASSERT_EQ(factory->instantiate(kNanfallId, kNanfallSubType, host.asUnknown(), &created),
                  ResultOk);
        ASSERT_NE(created, nullptr);
        // Creation hands over one reference, so a single release must reach 0. The object has to
        // be gone before unload, since its code lives in the module.
        EXPECT_EQ(created->release(), 0);
        EXPECT_EQ(host.servicesReferences(), 0);
        EXPECT_TRUE(module.unload()) << module.error();
    }
}

} // namespace
} // namespace qx::test
