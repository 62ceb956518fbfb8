// Conversions with the system's own UTF-8 support.

#include "platform/WindowsText.h"

#include <windows.h>

#include <algorithm>

namespace qxhost::platform {

std::wstring toWide(const std::string& utf8) {
    if (utf8.empty()) {
        return {};
    }
    const int size = static_cast<int>(utf8.size());
    // The first call only counts the units and the second fills the string. The length is passed
    // explicitly, so no terminator is counted and embedded nulls survive.
    const int units = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(units), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, wide.data(), units);
    return wide;
}

std::string fromWide(const wchar_t* units, std::size_t count) {
    // describeError relies on this: when no message is found, its length is 0 and an empty string
    // comes back.
    if (units == nullptr || count == 0) {
        return {};
    }
    const int size = static_cast<int>(count);
    const int bytes = ::WideCharToMultiByte(CP_UTF8, 0, units, size, nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(bytes), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, units, size, utf8.data(), bytes, nullptr, nullptr);
    return utf8;
}

std::wstring toWindowsPath(const std::string& utf8Path) {
    std::wstring path = toWide(utf8Path);
    std::replace(path.begin(), path.end(), L'/', L'\\');
    // Runs after the slashes are replaced, so a backslash or a drive colon is enough to find the
    // name. A dot in a directory does not count: "a.b/plugin" has its dot at 1 and separator at 3,
    // and becomes "a.b\plugin.".
    const std::size_t nameStart = path.find_last_of(L"\\:");
    const std::size_t dot = path.find_last_of(L'.');
    if (!path.empty() &&
        (dot == std::wstring::npos || (nameStart != std::wstring::npos && dot < nameStart))) {
        path.push_back(L'.');
    }
    return path;
}

std::string describeError(unsigned long code) {
    wchar_t* text = nullptr;
    // With ALLOCATE_BUFFER the system stores a pointer to its own buffer in text, hence the cast
    // and the LocalFree. IGNORE_INSERTS is needed because no arguments are given for placeholders.
    const DWORD length = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string message = fromWide(text, length);
    ::LocalFree(text);
    // System messages usually end in a full stop and a line break, which would separate the text
    // from the code added below.
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' ||
                                message.back() == ' ' || message.back() == '.')) {
        message.pop_back();
    }
    if (message.empty()) {
        message = "system error";
    }
    return message + " (error " + std::to_string(code) + ")";
}

} // namespace qxhost::platform
