#pragma once
// Text as the Windows API takes it (UTF-16 in wchar_t) and as the tool keeps it (UTF-8).

#include <cstddef>
#include <string>

namespace qxhost::platform {

std::wstring toWide(const std::string& utf8);
std::string fromWide(const wchar_t* units, std::size_t count);
// A path as the Windows loader expects it: backslashes, and a trailing dot when the file name
// has no extension, which stops the loader from appending ".dll".
std::wstring toWindowsPath(const std::string& utf8Path);
// The system's message for an error code, followed by the code itself.
std::string describeError(unsigned long code);

} // namespace qxhost::platform
