// Output places on Windows: NUL and the other device names are written through, a directory is
// refused, anything else is a file that is created or replaced. Descriptors are the C runtime's.

#include "platform/OutputPlace.h"
#include "platform/WindowsText.h"

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <cwctype>

namespace qxhost::platform {

namespace {

constexpr std::size_t kCopyChunk = std::size_t{1} << 16U;
constexpr unsigned kMostBytesAWrite = 1U << 30U;

std::string reason() {
    return std::strerror(errno);
}

// NUL, CON and the like, which every directory holds and no file may replace.
bool isDeviceName(const std::string& path) {
    std::wstring name = toWide(path);
    for (const wchar_t* prefix : {L"\\\\.\\", L"//./"}) {
        if (name.rfind(prefix, 0) == 0) {
            name.erase(0, std::wcslen(prefix));
        }
    }
    for (wchar_t& unit : name) {
        unit = static_cast<wchar_t>(std::towupper(unit));
    }
    return name == L"NUL" || name == L"CON";
}

} // namespace

std::optional<OutputPlace> outputPlace(const std::string& path, std::string& error) {
    if (path == "-") {
        return OutputPlace{OutputPlace::Kind::StandardOutput, path};
    }
    if (isDeviceName(path)) {
        return OutputPlace{OutputPlace::Kind::WriteThrough, path};
    }
    const DWORD attributes = ::GetFileAttributesW(toWindowsPath(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        return OutputPlace{OutputPlace::Kind::NewFile, path};
    }
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        error = path + " is a directory; name a file in it";
        return std::nullopt;
    }
    return OutputPlace{OutputPlace::Kind::RegularFile, path};
}

// Opened so that the file may be removed while the tool holds it: a stop removes the files the
// tool is writing from the console's handler, which cannot close the tool's own descriptors.
int openForWriting(const std::string& path, bool create, std::string& error) {
    const HANDLE file = ::CreateFileW(
        toWide(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
        nullptr, create ? CREATE_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        error = describeError(::GetLastError());
        return -1;
    }
    const int descriptor = ::_open_osfhandle(reinterpret_cast<std::intptr_t>(file), _O_BINARY);
    if (descriptor < 0) {
        error = reason();
        ::CloseHandle(file);
    }
    return descriptor;
}

bool writeAll(int descriptor, std::span<const std::uint8_t> bytes, std::string& error) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const auto size =
            static_cast<unsigned>(std::min<std::size_t>(bytes.size() - done, kMostBytesAWrite));
        const int written = ::_write(descriptor, bytes.data() + done, size);
        if (written <= 0) {
            error = written < 0 ? reason() : "nothing more could be written";
            return false;
        }
        done += static_cast<std::size_t>(written);
    }
    return true;
}

bool closeDescriptor(int descriptor, std::string& error) {
    if (::_close(descriptor) != 0) {
        error = reason();
        return false;
    }
    return true;
}

int takeStandardOutput(std::string& error) {
    std::fflush(stdout);
    const int saved = ::_dup(::_fileno(stdout));
    if (saved < 0 || ::_dup2(::_fileno(stderr), ::_fileno(stdout)) != 0) {
        error = reason();
        return -1;
    }
    ::_setmode(saved, _O_BINARY);
    return saved;
}

bool copyFileTo(const std::string& path, int descriptor, std::string& error) {
    const int from = ::_wopen(toWide(path).c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
    if (from < 0) {
        error = reason();
        return false;
    }
    std::array<std::uint8_t, kCopyChunk> chunk{};
    bool copied = true;
    for (int got = 0; copied && (got = ::_read(from, chunk.data(), kCopyChunk)) != 0;) {
        copied = got > 0
                     ? writeAll(descriptor, {chunk.data(), static_cast<std::size_t>(got)}, error)
                     : (error = reason(), false);
    }
    ::_close(from);
    return copied;
}

void removeFile(const std::string& path) {
    ::DeleteFileW(toWide(path).c_str());
}

} // namespace qxhost::platform
