// The POSIX side of the module loader: dlopen, dlsym and dlclose.

#include "ModuleLoader.h"

#include <dlfcn.h>

namespace qx::test::platform {

namespace {

std::string lastDlError() {
    const char* const message = dlerror();
    return message != nullptr ? message : "unknown dynamic loader error";
}

} // namespace

void* openModule(const std::string& path, std::string& error) noexcept {
    // RTLD_LOCAL keeps the module's symbols out of the process namespace, as a host keeps
    // them; RTLD_NOW reports an unresolved symbol at load instead of at first call.
    void* const handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        error = lastDlError();
    }
    return handle;
}

void* findSymbol(void* handle, const char* name) noexcept {
    return dlsym(handle, name);
}

bool closeModule(void* handle, std::string& error) noexcept {
    if (dlclose(handle) != 0) {
        error = lastDlError();
        return false;
    }
    return true;
}

} // namespace qx::test::platform
