#pragma once
// One reference to a loaded library or to a module file mapped as data, given back at the end.

#include <windows.h>

namespace qxhost::platform {

class OwnedLibrary {
public:
    explicit OwnedLibrary(HMODULE library) noexcept : library_(library) {}
    ~OwnedLibrary() {
        if (library_ != nullptr) {
            ::FreeLibrary(library_);
        }
    }
    OwnedLibrary(const OwnedLibrary&) = delete;
    OwnedLibrary& operator=(const OwnedLibrary&) = delete;
    OwnedLibrary(OwnedLibrary&&) = delete;
    OwnedLibrary& operator=(OwnedLibrary&&) = delete;

    // Null when loading failed.
    HMODULE get() const noexcept { return library_; }

private:
    HMODULE library_;
};

} // namespace qxhost::platform
