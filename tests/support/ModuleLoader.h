#pragma once
// Loads a module file by path, finds its exports by plain name and unloads it again. The
// operating system's side lives in one file per platform (ModuleLoaderPosix.cpp, and a
// Windows counterpart), behind the three functions of namespace platform.

#include <string>

namespace qx::test {

namespace platform {
// Each returns null or false on failure and then describes it in error.
void* openModule(const std::string& path, std::string& error) noexcept;
void* findSymbol(void* handle, const char* name) noexcept;
bool closeModule(void* handle, std::string& error) noexcept;
} // namespace platform

// One loaded module; unloads it when destroyed unless unload() already did.
class LoadedModule {
public:
    explicit LoadedModule(const std::string& path);
    ~LoadedModule();
    LoadedModule(const LoadedModule&) = delete;
    LoadedModule& operator=(const LoadedModule&) = delete;
    LoadedModule(LoadedModule&&) = delete;
    LoadedModule& operator=(LoadedModule&&) = delete;

    bool loaded() const noexcept { return handle != nullptr; }
    // Why the last load or unload failed.
    const std::string& error() const noexcept { return lastError; }

    // The export of that plain name, or null.
    void* symbol(const char* name) const noexcept;
    template <class Function> Function function(const char* name) const noexcept {
        return reinterpret_cast<Function>(symbol(name));
    }

    // True when the module was loaded and the system unloaded it without complaint.
    bool unload() noexcept;

private:
    void* handle = nullptr;
    std::string lastError;
};

} // namespace qx::test
