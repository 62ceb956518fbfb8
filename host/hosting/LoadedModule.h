#pragma once
// A module loaded into the tool, with its factory. Unloaded on destruction.

#include "platform/Platform.h"
#include "qx_contract.h"

#include <string>

namespace qxhost {

class LoadedModule {
public:
    // Loads the module; throws HostError when it cannot be loaded.
    explicit LoadedModule(const std::string& path);
    ~LoadedModule();
    LoadedModule(const LoadedModule&) = delete;
    LoadedModule& operator=(const LoadedModule&) = delete;
    LoadedModule(LoadedModule&&) = delete;
    LoadedModule& operator=(LoadedModule&&) = delete;

    // The exported entry, or null when the module does not export it.
    QxGetFactoryFn entry() const { return entry_; }
    // The factory that the entry hands out; throws HostError when there is none.
    QxFactory* factory();

private:
    platform::ModuleHandle* handle_;
    QxGetFactoryFn entry_ = nullptr;
    QxFactory* factory_ = nullptr;
};

} // namespace qxhost
