// The platform layer on Windows: LoadLibraryW for modules, the module's resources read with the
// file mapped as data only, VirtualAlloc and VirtualProtect for guarded pages. Isolation and the
// allocation counter live in their own files.

#include "platform/AllocationCountWindows.h"
#include "platform/ModuleOpening.h"
#include "platform/OwnedLibrary.h"
#include "platform/Platform.h"
#include "platform/WindowsText.h"

#include <windows.h>

#include <shellapi.h> // after windows.h, which it needs

#include <cstdint>
#include <cstring>
#include <cwchar>
#include <new>
#include <optional>
#include <utility>

namespace qxhost::platform {

namespace {

constexpr const wchar_t* kDescriptionType = L"GMPXML";
// FindResourceExW takes names and numbers through the same pointer parameter, so readDescription
// wraps this number in MAKEINTRESOURCEW, while the type above goes in as text.
constexpr WORD kDescriptionId = 1;
// The sublanguage sits above the ten bits of the primary language: (1 << 10) | 9 = 1033.
constexpr WORD kDescriptionLanguage = MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US); // 1033
// Repeats the three constants above in words, for error texts and for the description's where
// field, so it has to change together with them.
constexpr const char* kDescriptionPlace = "resource GMPXML/1, language 1033";

// A module file mapped for its resources only: neither its entry point nor its static
// initialisation runs, and its imports are not resolved.
HMODULE mapForResources(const std::wstring& path) noexcept {
    // Mapping as an image resource lays the sections out as in a loaded image, in one allocation.
    // inMappedImage relies on that when it compares allocation bases.
    return ::LoadLibraryExW(path.c_str(), nullptr,
                            LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
}

HMODULE toNative(ModuleHandle* module) noexcept {
    return reinterpret_cast<HMODULE>(module);
}

// True when every byte of [begin, begin + size) lies in readable pages of the image mapped at
// base: a resource's address and size come from the file and may point anywhere.
bool inMappedImage(const void* base, const std::uint8_t* begin, std::size_t size) noexcept {
    const auto first = reinterpret_cast<std::uintptr_t>(begin);
    // A size large enough to wrap the address round would make the end lie below the start, and
    // the loop below would then check nothing.
    if (first + size < first) {
        return false;
    }
    constexpr DWORD kReadable = PAGE_READONLY | PAGE_READWRITE | PAGE_WRITECOPY |
                                PAGE_EXECUTE_READ | PAGE_EXECUTE_READWRITE | PAGE_EXECUTE_WRITECOPY;
    // Goes region by region, since protection can change inside the range. With bytes 0x1FF0 to
    // 0x2010 and a region ending at 0x2000, the second pass checks the region starting at 0x2000.
    // An empty range passes without a query.
    for (std::uintptr_t at = first; at < first + size;) {
        MEMORY_BASIC_INFORMATION region{};
        // The allocation base tells this image from another mapping that happens to lie right
        // behind it. A guard page counts as unreadable because touching it raises an exception.
        if (::VirtualQuery(reinterpret_cast<const void*>(at), &region, sizeof region) == 0 ||
            region.AllocationBase != base || region.State != MEM_COMMIT ||
            (region.Protect & kReadable) == 0 || (region.Protect & PAGE_GUARD) != 0) {
            return false;
        }
        at = reinterpret_cast<std::uintptr_t>(region.BaseAddress) + region.RegionSize;
    }
    return true;
}

std::size_t pageSize() noexcept {
    SYSTEM_INFO info{};
    ::GetSystemInfo(&info);
    return info.dwPageSize;
}

} // namespace

// Returns the reason for refusing the path, or nothing when it names a file on disk. The caller's
// wanted text completes the message, as in "x is a directory, not a module file".
std::optional<std::string> notARegularFile(const std::string& path, const std::string& wanted) {
    const std::wstring name = toWindowsPath(path);
    const DWORD attributes = ::GetFileAttributesW(name.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        return "cannot open " + path + ": " + describeError(::GetLastError());
    }
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return path + " is a directory, not " + wanted;
    }
    // Only asked for its attributes, which neither reads it nor waits on it.
    const HANDLE file = ::CreateFileW(name.c_str(), FILE_READ_ATTRIBUTES,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return "cannot open " + path + ": " + describeError(::GetLastError());
    }
    // The type is read before the handle is closed; the messages below need only the value.
    const DWORD type = ::GetFileType(file);
    ::CloseHandle(file);
    if (type == FILE_TYPE_PIPE) {
        return path + " is a pipe, not " + wanted;
    }
    if (type != FILE_TYPE_DISK) {
        return path + " is a device, not " + wanted;
    }
    return std::nullopt;
}

std::optional<std::string> notAModuleFile(const std::string& path) {
    return notARegularFile(path, "a module file");
}

namespace {

// The volume and index that identify an open file, or nothing when it cannot be opened.
std::optional<std::pair<DWORD, ULONGLONG>> fileIdentity(const std::string& path) {
    // Asking for attributes alone and sharing everything lets this open a file that others are
    // using. Backup semantics lets it open a directory too.
    const HANDLE file = ::CreateFileW(toWindowsPath(path).c_str(), FILE_READ_ATTRIBUTES,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return std::nullopt;
    }
    BY_HANDLE_FILE_INFORMATION information{};
    const BOOL known = ::GetFileInformationByHandle(file, &information);
    ::CloseHandle(file);
    if (known == 0) {
        return std::nullopt;
    }
    // The index comes in two 32-bit halves. The high one is widened before the shift: high 1 and
    // low 2 give 0x100000002.
    return std::pair{information.dwVolumeSerialNumber,
                     (static_cast<ULONGLONG>(information.nFileIndexHigh) << 32U) |
                         information.nFileIndexLow};
}

} // namespace

bool sameFile(const std::string& first, const std::string& second) {
    const auto one = fileIdentity(first);
    // The first identity must exist before the two are compared; otherwise two paths that both
    // fail to open would compare equal as two empty values.
    return one && one == fileIdentity(second);
}

bool replaceFile(const std::string& from, const std::string& to, std::string& error) {
    // Without the flag that allows copying, a move to another volume fails instead of turning into
    // a copy. Write-through holds the return back until the move has reached the disk. error is
    // set only on failure.
    if (::MoveFileExW(toWindowsPath(from).c_str(), toWindowsPath(to).c_str(),
                      MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) == 0) {
        error = describeError(::GetLastError());
        return false;
    }
    return true;
}

ModuleHandle* openModule(const std::string& path, std::string& error) {
    // A missing dependency must come back as an error here, not as a message box.
    DWORD previousMode = 0;
    ::SetThreadErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX, &previousMode);
    HMODULE module = ::LoadLibraryW(toWindowsPath(path).c_str());
    // Saved at once, because restoring the error mode is another system call that may overwrite
    // the last error.
    const DWORD failure = ::GetLastError();
    ::SetThreadErrorMode(previousMode, nullptr);
    if (module == nullptr) {
        error = describeError(failure);
        return nullptr;
    }
    // Reached only for a module that did load. Its entry point has already run inside LoadLibraryW
    // by this time.
    countAllocationsOf(module);
    return reinterpret_cast<ModuleHandle*>(module);
}

void* findSymbol(ModuleHandle* module, const char* name) {
    if (module == nullptr) {
        return nullptr;
    }
    const FARPROC entry = ::GetProcAddress(toNative(module), name);
    void* symbol = nullptr;
    static_assert(sizeof symbol == sizeof entry);
    // FARPROC is a function pointer, so its bytes are copied into the object pointer, after the
    // assertion that both have the same size. A name the module does not export comes back as
    // null.
    std::memcpy(&symbol, &entry, sizeof symbol);
    return symbol;
}

void unloadModule(ModuleHandle* module) {
    if (module != nullptr) {
        ::FreeLibrary(toNative(module));
    }
}

std::optional<DescriptionBytes> readDescription(const std::string& modulePath, std::string& error) {
    if (auto refused = notAModuleFile(modulePath)) {
        error = *refused;
        return std::nullopt;
    }
    // Owns the mapping until the function returns, so the bytes must be copied out before then.
    // The path was checked first, so a directory, pipe or device gets its own message and is never
    // mapped.
    const OwnedLibrary image(mapForResources(toWindowsPath(modulePath)));
    if (image.get() == nullptr) {
        error = "cannot open " + modulePath + ": " + describeError(::GetLastError());
        return std::nullopt;
    }
    HRSRC found = ::FindResourceExW(image.get(), kDescriptionType, MAKEINTRESOURCEW(kDescriptionId),
                                    kDescriptionLanguage);
    if (found == nullptr) {
        error = std::string("no ") + kDescriptionPlace + " in " + modulePath;
        return std::nullopt;
    }
    const DWORD size = ::SizeofResource(image.get(), found);
    HGLOBAL loaded = ::LoadResource(image.get(), found);
    const auto* begin = static_cast<const std::uint8_t*>(::LockResource(loaded));
    // A null address is an error only when there should be bytes; an empty resource goes on and
    // gives an empty description.
    if (begin == nullptr && size != 0) {
        error = std::string("cannot read the ") + kDescriptionPlace + " of " + modulePath + ": " +
                describeError(::GetLastError());
        return std::nullopt;
    }
    // The low bits of a module mapped as data mark how it was mapped; the rest is its base.
    const void* base = reinterpret_cast<const void*>(reinterpret_cast<std::uintptr_t>(image.get()) &
                                                     ~std::uintptr_t{3});
    // Checked before a single byte is copied, since reading an address outside the mapping could
    // crash the host. For example, a handle ending in 2 gives a base ending in 0.
    if (size != 0 && !inMappedImage(base, begin, size)) {
        const auto offset =
            reinterpret_cast<std::uintptr_t>(begin) - reinterpret_cast<std::uintptr_t>(base);
        error = modulePath + ": the " + std::string(kDescriptionPlace) +
                " lies outside the module's image (at offset " + std::to_string(offset) +
                ", size " + std::to_string(size) + ")";
        return std::nullopt;
    }
    DescriptionBytes description;
    description.where = kDescriptionPlace;
    description.bytes.assign(begin, begin + size);
    return description;
}

GuardedPages allocateGuardedPages(std::size_t minBytes) {
    const std::size_t page = pageSize();
    // Rounds up to whole pages, with at least one. With 4096-byte pages, 5000 bytes give 2 pages
    // (8192), 4096 give 1, and 0 gives 1 through the added term.
    const std::size_t usable = ((minBytes + page - 1) / page + (minBytes == 0 ? 1 : 0)) * page;
    const std::size_t total = usable + 2 * page;
    // Everything starts out inaccessible and only the middle is opened below, which leaves one
    // guard page on each side: for 8192 usable bytes the total is 16384.
    void* base = ::VirtualAlloc(nullptr, total, MEM_RESERVE | MEM_COMMIT, PAGE_NOACCESS);
    if (base == nullptr) {
        throw std::bad_alloc();
    }
    auto* usableStart = static_cast<std::byte*>(base) + page;
    DWORD previous = 0;
    if (::VirtualProtect(usableStart, usable, PAGE_READWRITE, &previous) == 0) {
        ::VirtualFree(base, 0, MEM_RELEASE);
        throw std::bad_alloc();
    }
    // Both addresses are kept: callers use the middle, while freeGuardedPages needs the base,
    // because VirtualFree releases only from the start of an allocation.
    return {usableStart, usable, base, total};
}

void freeGuardedPages(const GuardedPages& pages) noexcept {
    if (pages.base != nullptr) {
        ::VirtualFree(pages.base, 0, MEM_RELEASE);
    }
}

void lockGuardedPages(const GuardedPages& pages) noexcept {
    // VirtualProtect fails without somewhere to put the old protection, so this is passed although
    // its value is not used.
    DWORD previous = 0;
    if (pages.usable != nullptr) {
        ::VirtualProtect(pages.usable, pages.usableBytes, PAGE_NOACCESS, &previous);
    }
}

std::string executablePath() {
    constexpr DWORD kLongestPath = 32768;
    std::wstring path(kLongestPath, L'\0');
    const DWORD length = ::GetModuleFileNameW(nullptr, path.data(), kLongestPath);
    // A returned length equal to the buffer size means the path was cut short, so that gives an
    // empty string just as a failure does.
    if (length == 0 || length >= kLongestPath) {
        return {};
    }
    return fromWide(path.data(), length);
}

std::uint64_t currentThreadId() noexcept {
    return ::GetCurrentThreadId();
}

// Takes the words from the wide command line, since argv may have lost characters outside the
// process's code page. argv serves only when the wide line cannot be split.
std::vector<std::string> commandLineWords(int argc, char** argv) {
    int count = 0;
    wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    if (wide == nullptr) {
        return {argv, argv + argc};
    }
    std::vector<std::string> words;
    for (int i = 0; i < count; ++i) {
        words.push_back(fromWide(wide[i], std::wcslen(wide[i])));
    }
    ::LocalFree(wide);
    return words;
}

} // namespace qxhost::platform
