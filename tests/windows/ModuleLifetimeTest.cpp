// The module's lifetime under the Windows loader: registration at LoadLibrary, teardown at the
// FreeLibrary that drops the last reference, and a loader that counts references when a host
// loads the same module twice.

#include "qx/MpFactoryInterfaces.h"
#include "qx/MpHostInterfaces.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace {

using GetFactoryFn = qx::MpResult (*)(void** out);
constexpr char16_t kNanfallId[] = u"QX Nanfall";
constexpr std::int32_t kNanfallSubType = 0;
constexpr int kCycles = 4;

std::wstring modulePath() {
    const std::string utf8 = QX_BUILT_MODULE_PATH;
    std::wstring wide(utf8.begin(), utf8.end()); // the build path is plain ASCII
    std::replace(wide.begin(), wide.end(), L'/', L'\\');
    return wide;
}

qx::IMpFactory2* factoryOf(HMODULE module) {
    const FARPROC entry = GetProcAddress(module, "MP_GetFactory");
    if (entry == nullptr) {
        return nullptr;
    }
    GetFactoryFn getFactory = nullptr;
    std::memcpy(&getFactory, &entry, sizeof getFactory);
    void* slot = nullptr;
    if (getFactory(&slot) != qx::ResultOk) {
        return nullptr;
    }
    return static_cast<qx::IMpFactory2*>(static_cast<qx::IMpUnknown*>(slot));
}

// The registry is filled at load: a bare instance of the plugin can be had and released.
bool createsNanfall(qx::IMpFactory2* factory) {
    qx::IMpUnknown* created = nullptr;
    if (factory->instantiateBare(kNanfallId, kNanfallSubType, &created) != qx::ResultOk ||
        created == nullptr) {
        return false;
    }
    return created->release() == 0;
}

bool isMapped(const std::wstring& path) {
    return GetModuleHandleW(path.c_str()) != nullptr;
}

TEST(ModuleLifetime, EachLoadRegistersAndEachUnloadUnmapsTheModule) {
    const std::wstring path = modulePath();
    ASSERT_FALSE(isMapped(path));
    for (int cycle = 0; cycle < kCycles; ++cycle) {
        SCOPED_TRACE(cycle);
        HMODULE const module = LoadLibraryW(path.c_str());
        ASSERT_NE(module, nullptr) << "error " << GetLastError();
        EXPECT_TRUE(isMapped(path));
        qx::IMpFactory2* const factory = factoryOf(module);
        ASSERT_NE(factory, nullptr);
        EXPECT_TRUE(createsNanfall(factory));
        ASSERT_NE(FreeLibrary(module), 0);
        // Unmapped means the loader has run the module's detach, and with it the teardown.
        EXPECT_FALSE(isMapped(path));
    }
}

TEST(ModuleLifetime, ASecondLoadSharesTheModuleUntilTheLastUnload) {
    const std::wstring path = modulePath();
    HMODULE const first = LoadLibraryW(path.c_str());
    ASSERT_NE(first, nullptr) << "error " << GetLastError();
    HMODULE const second = LoadLibraryW(path.c_str());
    ASSERT_EQ(second, first);
    qx::IMpFactory2* const factory = factoryOf(first);
    ASSERT_NE(factory, nullptr);
    EXPECT_EQ(factoryOf(second), factory);

    ASSERT_NE(FreeLibrary(second), 0);
    // One reference is left, so the teardown has not run and the factory still serves.
    EXPECT_TRUE(isMapped(path));
    EXPECT_TRUE(createsNanfall(factory));

    ASSERT_NE(FreeLibrary(first), 0);
    EXPECT_FALSE(isMapped(path));
}

} // namespace
