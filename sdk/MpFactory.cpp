#include "MpFactory.h"

#include "MpBuildText.h"

#include "qx/MpPluginInterfaces.h"

#include <algorithm>
#include <string_view>

namespace qx {

namespace {

MpFactory* factorySingleton = nullptr;

void destroyFactory() {
    delete &theFactory();
    factorySingleton = nullptr;
}

} // namespace

MpFactory& theFactory() {
    if (factorySingleton == nullptr) {
        factorySingleton = new MpFactory();
    }
    return *factorySingleton;
}

void addPluginClass(std::int32_t subType, const char16_t* identifier, PluginCreateFn createFn) {
    theFactory().addClass(subType, identifier, createFn);
}

void armFactoryTeardown() {
    // A static object's destructor is registered for the library that holds it, so it runs
    // when that library is unloaded. std::atexit would depend on the host process: where the
    // process provides its own atexit, the teardown would run at process exit, after the
    // library's code is gone.
    struct Teardown {
        Teardown() = default;
        ~Teardown() { destroyFactory(); }
        Teardown(const Teardown&) = delete;
        Teardown& operator=(const Teardown&) = delete;
        Teardown(Teardown&&) = delete;
        Teardown& operator=(Teardown&&) = delete;
    };
    static const Teardown teardown;
}

MpPluginRegistration::MpPluginRegistration(std::int32_t subType, const char16_t* identifier,
                                           PluginCreateFn createFn) {
    addPluginClass(subType, identifier, createFn);
    armFactoryTeardown();
}

void MpFactory::addClass(std::int32_t subType, std::u16string_view identifier,
                         PluginCreateFn createFn) {
    if (registry.find(KeyView{subType, identifier}) != registry.end()) {
        return; // the first registration of a key wins
    }
    registry.emplace(Key{subType, std::u16string(identifier)}, createFn);
}

MpResult MpFactory::queryInterface(const MpGuid* iid, void** out) noexcept {
    if (out == nullptr) {
        return ResultFail;
    }
    *out = nullptr;
    if (iid == nullptr) {
        return ResultUnavailable;
    }
    if (*iid == kIidFactoryA || *iid == kIidFactoryB || *iid == kIidUnknown) {
        *out = static_cast<IMpFactory2*>(this);
        addRef();
        return ResultOk;
    }
    return ResultUnavailable;
}

// The factory lives until the module is unloaded, whatever the host counts.
std::int32_t MpFactory::addRef() noexcept {
    return 1;
}
std::int32_t MpFactory::release() noexcept {
    return 1;
}

MpResult MpFactory::find(const char16_t* identifier, std::int32_t subType, IMpUnknown** out,
                         PluginCreateFn& createFn) const noexcept {
    if (out == nullptr) {
        return ResultFail;
    }
    *out = nullptr;
    if (identifier == nullptr) {
        return ResultFail;
    }
    const auto entry = registry.find(KeyView{subType, std::u16string_view(identifier)});
    if (entry == registry.end() || entry->second == nullptr) {
        return ResultUnavailable;
    }
    createFn = entry->second;
    return ResultOk;
}

MpResult MpFactory::instantiateBare(const char16_t* identifier, std::int32_t subType,
                                    IMpUnknown** out) noexcept {
    PluginCreateFn createFn = nullptr;
    if (const MpResult found = find(identifier, subType, out, createFn); found != ResultOk) {
        return found;
    }
    try {
        *out = createFn();
    } catch (...) {
        return ResultFail;
    }
    return ResultOk;
}

MpResult MpFactory::instantiate(const char16_t* identifier, std::int32_t subType, IMpUnknown* host,
                                IMpUnknown** out) noexcept {
    PluginCreateFn createFn = nullptr;
    if (const MpResult found = find(identifier, subType, out, createFn); found != ResultOk) {
        return found;
    }
    try {
        *out = createFn();
        // Attach through the object's own class relationships, not through queryInterface,
        // so no reference is taken. Without a host there is nothing to attach.
        auto* legacy = dynamic_cast<IMpLegacyInitialization*>(*out);
        if (legacy != nullptr && host != nullptr) {
            legacy->setHost(host);
        }
    } catch (...) {
        return ResultFail;
    }
    return ResultOk;
}

MpResult MpFactory::reportBuildInfo(std::int32_t* revision, std::int32_t capacity,
                                    char16_t* text) noexcept {
    if (text == nullptr || capacity <= 0) {
        return ResultFail;
    }
    if (revision != nullptr) {
        *revision = kSdkRevision;
    }
    const std::u16string_view build(moduleBuildText());
    const auto room = static_cast<std::size_t>(capacity);
    const std::size_t copied = std::min(build.size(), room - 1);
    std::copy_n(build.data(), copied, text);
    text[copied] = u'\0';
    return copied == build.size() ? ResultOk : ResultFail;
}

} // namespace qx
