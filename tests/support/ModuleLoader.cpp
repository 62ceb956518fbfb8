/*
 * Owns one platform module handle and closes it at most once, whether through unload() or the
 * destructor.
 */
#include "ModuleLoader.h"

namespace qx::test {

LoadedModule::LoadedModule(const std::string& path)
    : handle(platform::openModule(path, lastError)) {}

LoadedModule::~LoadedModule() {
    unload();
}

void* LoadedModule::symbol(const char* name) const noexcept {
    return handle != nullptr ? platform::findSymbol(handle, name) : nullptr;
}

bool LoadedModule::unload() noexcept {
    if (handle == nullptr) {
        return false;
    }
    // Cleared before closing, so the destructor does not retry a failed close.
    void* const closing = handle;
    handle = nullptr;
    return platform::closeModule(closing, lastError);
}

} // namespace qx::test
