// The Windows side of the module loader: LoadLibraryW, GetProcAddress and FreeLibrary, as a
// host on Windows loads a module.

#include "ModuleLoader.h"

#include <windows.h>

#include <algorithm>
#include <cstring>

namespace qx::test::platform {

namespace {

// The loader wants backslashes; paths given to the tests may be written with slashes.
std::wstring windowsPath(const std::string& utf8) {
    const int size = static_cast<int>(utf8.size());
    // The first call only measures, the second converts. The length is passed explicitly, so no
    // terminating zero is counted; c_str() supplies it later.
    const int units = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(units), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, wide.data(), units);
    std::replace(wide.begin(), wide.end(), L'/', L'\\');
    return wide;
}

std::string lastSystemError() {
    // Read first, because the calls below can overwrite the thread's last error.
    const DWORD code = GetLastError();
    char* text = nullptr;
    // With ALLOCATE_BUFFER the system allocates the text and stores its address in the pointer
    // passed here, hence the cast of &text and the LocalFree below.
    const DWORD length = FormatMessageA(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<char*>(&text), 0, nullptr);
    // If no text is found, text stays null and length is 0, so code 126 gives just " (error 126)".
    std::string message(text != nullptr ? text : "", length);
    LocalFree(text);
    // System messages end in a line break, which would split the line before the code.
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r')) {
        message.pop_back();
    }
    return message + " (error " + std::to_string(code) + ")";
}

} // namespace

void* openModule(const std::string& path, std::string& error) noexcept {
    try {
        HMODULE const module = LoadLibraryW(windowsPath(path).c_str());
        if (module == nullptr) {
            error = lastSystemError();
        }
        return reinterpret_cast<void*>(module);
    } catch (...) {
        // Converting the path or building the message can throw, and an exception leaving this
        // noexcept function would end the process.
        error = "out of memory";
        return nullptr;
    }
}

void* findSymbol(void* handle, const char* name) noexcept {
    const FARPROC entry = GetProcAddress(static_cast<HMODULE>(handle), name);
    void* symbol = nullptr;
    static_assert(sizeof symbol == sizeof entry);
    std::memcpy(&symbol, &entry, sizeof symbol);
    return symbol;
}

bool closeModule(void* handle, std::string& error) noexcept {
    if (FreeLibrary(static_cast<HMODULE>(handle)) == 0) {
        try {
            error = lastSystemError();
        } catch (...) {
            // Building the message may itself throw; clearing does not, so the caller still gets
            // false, with an empty text.
            error.clear();
        }
        return false;
    }
    return true;
}

} // namespace qx::test::platform
