#pragma once
// A module loaded the way a host loads it: the dynamic loader, the one export MP_GetFactory,
// and the factory's interface. Nothing of the module's C++ is linked in.

#include "qx/MpFactoryInterfaces.h"

#include <string>

namespace qxbench {

// Where the build put the modules under measurement.
const char* nanfallModulePath() noexcept;
const char* probeModulePath() noexcept;
const char* floorModulePath() noexcept;

class LoadedModule {
public:
    // Loads the module and takes its factory; throws std::runtime_error when either fails.
    explicit LoadedModule(const std::string& path);
    // Releases the factory, then unloads the module.
    ~LoadedModule();
    LoadedModule(const LoadedModule&) = delete;
    LoadedModule& operator=(const LoadedModule&) = delete;
    LoadedModule(LoadedModule&&) = delete;
    LoadedModule& operator=(LoadedModule&&) = delete;

    qx::IMpFactory2& factory() const noexcept { return *factoryInterface; }

    // True while the file at path is mapped into the process.
    static bool isLoaded(const std::string& path) noexcept;

private:
    void* library = nullptr;
    qx::IMpFactory2* factoryInterface = nullptr;
};

} // namespace qxbench
