/*
 * The text goes to a sibling file with a suffix, which takes the place of the target only after it
 * has been written and closed without error. On any failure the sibling is removed and the target
 * keeps what it held before.
 */
#include "output/TextFile.h"

#include "hosting/HostError.h"

#include <cstdio>

#ifdef _WIN32
#include "platform/WindowsText.h"

#include <windows.h>
#endif

namespace qxhost {

namespace {

constexpr const char* kPartSuffix = ".part";

std::FILE* openForWriting(const std::string& path) {
#ifdef _WIN32
    // Binary mode keeps the C runtime from turning each \n into \r\n.
    return ::_wfopen(platform::toWide(path).c_str(), L"wb");
#else
    return std::fopen(path.c_str(), "wb");
#endif
}

bool replaceFile(const std::string& from, const std::string& to) {
#ifdef _WIN32
    // Without the flag the move would fail when the target exists; rename on POSIX replaces it
    // anyway.
    return ::MoveFileExW(platform::toWide(from).c_str(), platform::toWide(to).c_str(),
                         MOVEFILE_REPLACE_EXISTING) != 0;
#else
    return std::rename(from.c_str(), to.c_str()) == 0;
#endif
}

void removeFile(const std::string& path) {
#ifdef _WIN32
    ::DeleteFileW(platform::toWide(path).c_str());
#else
    std::remove(path.c_str());
#endif
}

} // namespace

void writeTextFile(const std::string& path, const std::string& text) {
    const std::string part = path + kPartSuffix;
    std::FILE* file = openForWriting(part);
    if (file == nullptr) {
        throw HostError("cannot write " + path);
    }
    const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    // Closed even after a short write, and checked because buffered bytes may fail only when
    // flushed here.
    const bool closed = std::fclose(file) == 0;
    if (!written || !closed || !replaceFile(part, path)) {
        removeFile(part);
        throw HostError("cannot write " + path);
    }
}

} // namespace qxhost
