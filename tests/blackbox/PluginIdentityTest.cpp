// The plugin's views, its one reference count and its hold on the host, through the real
// module.

#include "ModuleFixture.h"

namespace qx::test {
namespace {

using PluginIdentityTest = PluginFixture;

// Returns the address of a view for comparison only. The reference that queryInterface took is
// given back at once, so the pointer stays usable only while the caller holds another reference to
// the object.
void* viewFor(IMpUnknown* object, const MpGuid& iid) {
    void* view = nullptr;
    EXPECT_EQ(object->queryInterface(&iid, &view), ResultOk);
    if (view != nullptr) {
        static_cast<IMpUnknown*>(view)->release();
    }
    return view;
}

TEST_F(PluginIdentityTest, IdentityIsThePluginViewNotTheViewCreationReturns) {
    void* const plugin2 = viewFor(plugin.get(), iid::kPlugin2);
    void* const pluginView = viewFor(plugin.get(), iid::kPlugin);
    void* const identity = viewFor(plugin.get(), iid::kUnknown);
    void* const legacy = viewFor(plugin.get(), iid::kLegacyInitialization);

    EXPECT_EQ(plugin2, static_cast<void*>(plugin.get()));
    EXPECT_EQ(identity, pluginView);
    EXPECT_NE(identity, plugin2);
    EXPECT_NE(legacy, plugin2);
    EXPECT_NE(legacy, pluginView);
    // Every view answers for the whole object.
    for (void* view : {pluginView, legacy}) {
        EXPECT_EQ(viewFor(static_cast<IMpUnknown*>(view), iid::kPlugin2), plugin2);
        EXPECT_EQ(viewFor(static_cast<IMpUnknown*>(view), iid::kUnknown), identity);
    }
}

TEST_F(PluginIdentityTest, RefusesForeignIdentifiersWithoutTakingAReference) {
    MpGuid lastByteOff = iid::kPlugin2;
    // Flips the lowest bit of the identifier's last byte, so a comparison that stops short of the
    // full identifier would wrongly accept it.
    lastByteOff.data4[7] ^= 1u;
    for (const MpGuid& foreign :
         {iid::kComIdentity, lastByteOff, iid::kFactoryA, iid::kHostServices}) {
        // The slot starts non-null so that the null check below proves the refusal cleared it, not
        // that it was never touched.
        void* slot = plugin.get();
        EXPECT_EQ(plugin->queryInterface(&foreign, &slot), ResultUnavailable);
        EXPECT_EQ(slot, nullptr);
    }
    // The fixture holds the only reference, so a count of 2 here shows that none of the four
    // refusals left one behind.
    EXPECT_EQ(plugin->addRef(), 2);
    EXPECT_EQ(plugin->release(), 1);
}

TEST_F(PluginIdentityTest, AllViewsShareOneReferenceCount) {
    void* legacy = nullptr;
    ASSERT_EQ(plugin->queryInterface(&iid::kLegacyInitialization, &legacy), ResultOk);
    void* identity = nullptr;
    ASSERT_EQ(plugin->queryInterface(&iid::kUnknown, &identity), ResultOk);
    // One reference from the fixture and two from the queries make 3, so this call reports 4.
    EXPECT_EQ(plugin->addRef(), 4);
    EXPECT_EQ(static_cast<IMpUnknown*>(legacy)->release(), 3);
    EXPECT_EQ(static_cast<IMpUnknown*>(identity)->release(), 2);
    EXPECT_EQ(static_cast<IMpUnknown*>(identity)->addRef(), 3);
    // The second release through this view, though it was queried only once: it pays back the
    // addRef made through identity, which works only if the count belongs to the object and not to
    // the view.
    EXPECT_EQ(static_cast<IMpUnknown*>(legacy)->release(), 2);
    EXPECT_EQ(plugin->release(), 1);
    EXPECT_TRUE(host.calls().empty()) << testing::PrintToString(host.trace());
}

TEST_F(PluginIdentityTest, DestructionReleasesTheHostOnceAndLeavesAuxAlone) {
    ASSERT_EQ(host.servicesReferences(), 1);
    ASSERT_EQ(host.auxReferences(), 1);
    void* identity = nullptr;
    ASSERT_EQ(plugin->queryInterface(&iid::kUnknown, &identity), ResultOk);
    // Drops the fixture's reference while identity still holds one, so the object must survive and
    // the host must hear nothing yet. The Ref is null afterwards, so its destructor does not
    // release a second time.
    EXPECT_EQ(plugin.reset(), 1);
    EXPECT_TRUE(host.calls().empty());
    EXPECT_EQ(static_cast<IMpUnknown*>(identity)->release(), 0);
    // Comparing the whole trace rules out a second release as well as any other call during
    // destruction.
    EXPECT_EQ(host.trace(), std::vector<std::string>{"release"});
    EXPECT_EQ(host.servicesReferences(), 0);
    EXPECT_EQ(host.auxReferences(), 1);
}

TEST_F(PluginIdentityTest, SetBufferAcceptsBothPinsAndRefusesOthers) {
    SampleBuffer unused(kBlockLength);
    EXPECT_EQ(plugin->setBuffer(kModePin, unused.block()), ResultOk);
    // 2 and -1 lie just outside the two pin numbers on either side. That the output pin accepts a
    // buffer is already asserted in the fixture's SetUp.
    EXPECT_EQ(plugin->setBuffer(2, unused.block()), ResultFail);
    EXPECT_EQ(plugin->setBuffer(-1, unused.block()), ResultFail);
    // The Mode pin ignores its buffer: the output still goes to the output pin's.
    processFirstBlock(kModePlusInf, kBlockLength * 2);
    EXPECT_EQ(buffer.samples(), expectedBlock(kBlockLength, {{kBlockLength, kPlusInf}}));
    EXPECT_EQ(unused.samples(), expectedBlock(kBlockLength, {}));
    EXPECT_TRUE(unused.canariesIntact());
}

} // namespace
} // namespace qx::test
