// Loading a module, as every platform does it: refused at once after the tool saw a load hang,
// refused when the path is no regular file, and marked as loading while the loader runs, so
// that a limit that passes there can say so.

#include "platform/ModuleOpening.h"
#include "platform/Platform.h"

namespace qxhost::platform {

namespace {
std::string loadRefusal;
std::string loadRefused;
} // namespace

void refuseModuleLoads(const std::string& reason) {
    loadRefusal = reason;
}

std::string refusedLoad() {
    return loadRefused;
}

ModuleHandle* loadModule(const std::string& path, std::string& error) {
    if (!loadRefusal.empty()) {
        error = loadRefused = loadRefusal;
        return nullptr;
    }
    if (auto refused = notAModuleFile(path)) {
        error = *refused;
        return nullptr;
    }
    noteIsolatedStage(IsolatedStage::LoadingModule);
    ModuleHandle* const module = openModule(path, error);
    noteIsolatedStage(IsolatedStage::Working);
    return module;
}

} // namespace qxhost::platform
