/*
 * Opens a module with the dynamic loader, calls its entry function and keeps one reference to the
 * factory's second interface. A constructor that throws gets no destructor call, so its failure
 * paths after loading close the library themselves.
 */
#include "LoadedModule.h"

#include <dlfcn.h>

#include <stdexcept>

namespace qxbench {

namespace {

using GetFactoryFn = qx::MpResult (*)(void** out);
constexpr const char* kEntryName = "MP_GetFactory";

} // namespace

const char* nanfallModulePath() noexcept {
    return QX_BENCH_NANFALL_MODULE;
}

const char* probeModulePath() noexcept {
    return QX_BENCH_PROBE_MODULE;
}

const char* floorModulePath() noexcept {
    return QX_BENCH_FLOOR_MODULE;
}

LoadedModule::LoadedModule(const std::string& path)
    : library(dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)) {
    if (library == nullptr) {
        throw std::runtime_error("cannot load " + path + ": " + dlerror());
    }
    // The one export, found by its plain name.
    auto entry = reinterpret_cast<GetFactoryFn>(dlsym(library, kEntryName));
    void* unknown = nullptr;
    // The order of the tests matters: the entry is called only if it was found.
    if (entry == nullptr || entry(&unknown) != qx::ResultOk || unknown == nullptr) {
        dlclose(library);
        throw std::runtime_error(path + " hands out no factory");
    }
    auto* identity = static_cast<qx::IMpUnknown*>(unknown);
    void* factory = nullptr;
    const qx::MpResult answer = identity->queryInterface(&qx::kIidFactoryB, &factory);
    // The interface queried above carries its own reference, so this first one is given back
    // whatever the answer was.
    identity->release();
    if (answer != qx::ResultOk) {
        dlclose(library);
        throw std::runtime_error(path + ": the factory has no second interface");
    }
    factoryInterface = static_cast<qx::IMpFactory2*>(factory);
}

LoadedModule::~LoadedModule() {
    // The factory's code lives in the library, so it must be released while that is still mapped.
    factoryInterface->release();
    dlclose(library);
}

bool LoadedModule::isLoaded(const std::string& path) noexcept {
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (handle == nullptr) {
        return false;
    }
    // A successful dlopen adds a reference even with RTLD_NOLOAD; without this close, asking would
    // keep the module loaded.
    dlclose(handle);
    return true;
}

} // namespace qxbench
