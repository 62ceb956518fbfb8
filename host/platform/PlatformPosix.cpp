// The platform layer on Linux: dlopen for modules, the ELF section for the description, mmap
// and mprotect for guarded pages. Isolation and the allocation counter live in their own files.

#include "platform/FileDescriptor.h"
#include "platform/ModuleOpening.h"
#include "platform/Platform.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <new>

#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qxhost::platform {

namespace {

// Module files larger than this are refused before they are read.
constexpr off_t kLargestModuleFile = off_t{1} << 30U;
// 65,536 bytes asked for in each read of a module file.
constexpr std::size_t kReadChunk = std::size_t{1} << 16U;

// Words for error messages. The mode comes from stat or fstat, which follow links, so a symbolic
// link is never what is described.
const char* fileKind(mode_t mode) {
    if (S_ISDIR(mode)) {
        return "a directory";
    }
    if (S_ISFIFO(mode)) {
        return "a FIFO";
    }
    if (S_ISCHR(mode) || S_ISBLK(mode)) {
        return "a device";
    }
    if (S_ISSOCK(mode)) {
        return "a socket";
    }
    return "not a regular file";
}

#if defined(__x86_64__)
// The header's machine number and the name shown for it are chosen together when the tool is
// built, and must stay a pair.
constexpr std::uint16_t kOwnMachine = EM_X86_64;
constexpr const char* kOwnMachineName = "x86-64";
#elif defined(__aarch64__)
constexpr std::uint16_t kOwnMachine = EM_AARCH64;
constexpr const char* kOwnMachineName = "AArch64";
#endif

// A number without a name here is shown as it is: 8 gives "ELF machine 8".
std::string machineName(std::uint16_t machine) {
    switch (machine) {
    case EM_386:
        return "x86 (32-bit)";
    case EM_X86_64:
        return "x86-64";
    case EM_ARM:
        return "ARM (32-bit)";
    case EM_AARCH64:
        return "AArch64";
    case EM_RISCV:
        return "RISC-V";
    case EM_PPC64:
        return "POWER (64-bit)";
    default:
        return "ELF machine " + std::to_string(machine);
    }
}

// Why the file cannot be loaded by this tool at all, judged from its ELF header, before the
// loader gives a reason that names something else ("No such file or directory").
std::optional<std::string> notForThisMachine(const std::string& path) {
    const FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    Elf64_Ehdr header{};
    // A short or unreadable file gets no verdict here, so openModule goes on to dlopen. The
    // identification bytes checked next lie at the same offsets in 32-bit and 64-bit files.
    if (file.get() < 0 || ::read(file.get(), &header, sizeof header) != sizeof header ||
        std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0) {
        return std::nullopt; // the loader's own words fit a file that is no ELF file
    }
    if (header.e_ident[EI_CLASS] != ELFCLASS64) {
        return std::string("it is a 32-bit module; this tool loads 64-bit ") + kOwnMachineName +
               " modules";
    }
    // Has to come before the machine check, which reads a two-byte field in this machine's order:
    // a big-endian 21 (0x0015) would read as 5376 (0x1500) and be reported as an unknown machine.
    if (header.e_ident[EI_DATA] != ELFDATA2LSB) {
        return std::string("it is a big-endian module; this tool loads little-endian ") +
               kOwnMachineName + " modules";
    }
    if (header.e_machine != kOwnMachine) {
        return "it is built for " + machineName(header.e_machine) + ", not for " + kOwnMachineName +
               "; build it for this machine";
    }
    return std::nullopt;
}

std::size_t pageSize() noexcept {
    return static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
}

} // namespace

// The header is judged first because dlopen already runs the module's initialisers; a file for
// another machine is turned away before that.
ModuleHandle* openModule(const std::string& path, std::string& error) {
    if (auto foreign = notForThisMachine(path)) {
        error = *foreign;
        return nullptr;
    }
    // A path without a slash would make dlopen search the library path instead of the file.
    const std::string target = path.find('/') == std::string::npos ? "./" + path : path;
    // RTLD_NOW makes a missing function fail the load here rather than at its first call.
    // RTLD_LOCAL keeps the module's symbols from satisfying those of libraries loaded later.
    void* handle = ::dlopen(target.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        // dlerror may return null, from which no std::string may be built.
        const char* why = ::dlerror();
        error = why != nullptr ? why : "dlopen failed";
    }
    // A ModuleHandle is the dlopen handle under another type: findSymbol and unloadModule hand it
    // straight back to the loader, and nothing may dereference it.
    return static_cast<ModuleHandle*>(handle);
}

// Without the null check, dlsym would take a null handle as RTLD_DEFAULT and search the whole
// program instead of a module.
void* findSymbol(ModuleHandle* module, const char* name) {
    return module == nullptr ? nullptr : ::dlsym(module, name);
}

// dlclose gives back one reference, so a module opened twice stays loaded until the second unload.
void unloadModule(ModuleHandle* module) {
    if (module != nullptr) {
        ::dlclose(module);
    }
}

// stat follows links, so a link to a regular file passes. A FIFO gives a text such as "pipe is a
// FIFO, not a module file".
std::optional<std::string> notARegularFile(const std::string& path, const std::string& wanted) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) {
        return "cannot open " + path + ": " + std::strerror(errno);
    }
    if (!S_ISREG(status.st_mode)) {
        return path + " is " + fileKind(status.st_mode) + ", not " + wanted;
    }
    return std::nullopt;
}

std::optional<std::string> notAModuleFile(const std::string& path) {
    return notARegularFile(path, "a module file");
}

// Device and inode number together identify a file, so hard links and symbolic links to it count
// as the same. A path that cannot be looked up makes the answer false.
bool sameFile(const std::string& first, const std::string& second) {
    struct stat one {};
    struct stat other {};
    return ::stat(first.c_str(), &one) == 0 && ::stat(second.c_str(), &other) == 0 &&
           one.st_dev == other.st_dev && one.st_ino == other.st_ino;
}

// rename swaps the name in one step only within one file system; across two it fails, so from must
// be written on the same one as to.
bool replaceFile(const std::string& from, const std::string& to, std::string& error) {
    if (::rename(from.c_str(), to.c_str()) != 0) {
        error = std::strerror(errno);
        return false;
    }
    return true;
}

// The static keeps the number found by the first call, and fork copies it with the rest of the
// memory. A first call made in a child would record the child's own number.
std::uint64_t toolProcessId() noexcept {
    // Taken in the tool before any fork: a forked child answers with its parent's number.
    static const auto tool = static_cast<std::uint64_t>(::getpid());
    return tool;
}

std::optional<std::vector<std::uint8_t>> readModuleFile(const std::string& path,
                                                        std::string& error) {
    if (auto refused = notAModuleFile(path)) {
        error = *refused;
        return std::nullopt;
    }
    // Not blocking, and checked again once open: the path may have changed in between.
    const FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    struct stat status {};
    if (file.get() < 0 || ::fstat(file.get(), &status) != 0) {
        error = "cannot open " + path + ": " + std::strerror(errno);
        return std::nullopt;
    }
    if (!S_ISREG(status.st_mode)) {
        error = path + " is " + fileKind(status.st_mode) + ", not a module file";
        return std::nullopt;
    }
    // The limit is 1,073,741,824 bytes, and a file of exactly that size still passes.
    if (status.st_size > kLargestModuleFile) {
        error = path + " is " + std::to_string(status.st_size) + " bytes long, larger than " +
                std::to_string(kLargestModuleFile) + " bytes";
        return std::nullopt;
    }
    std::vector<std::uint8_t> bytes;
    // The size only saves reallocations; the loop reads until the end of the file, whatever its
    // length has become.
    bytes.reserve(static_cast<std::size_t>(status.st_size));
    std::vector<std::uint8_t> chunk(kReadChunk);
    for (;;) {
        const ssize_t got = ::read(file.get(), chunk.data(), chunk.size());
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            error = "cannot read " + path + ": " + std::strerror(errno);
            return std::nullopt;
        }
        if (got == 0) {
            return bytes;
        }
        // Checked again before each append because the file may grow after fstat; bytes therefore
        // never exceeds the limit.
        if (bytes.size() + static_cast<std::size_t>(got) >
            static_cast<std::size_t>(kLargestModuleFile)) {
            error = path + " is larger than " + std::to_string(kLargestModuleFile) + " bytes";
            return std::nullopt;
        }
        bytes.insert(bytes.end(), chunk.begin(), chunk.begin() + got);
    }
}

std::optional<DescriptionBytes> readDescription(const std::string& modulePath, std::string& error) {
    const auto file = readModuleFile(modulePath, error);
    if (!file) {
        return std::nullopt;
    }
    return descriptionInFile(*file, modulePath, error);
}

GuardedPages allocateGuardedPages(std::size_t minBytes) {
    const std::size_t page = pageSize();
    // Rounds up to whole pages, with at least one. With 4096-byte pages, 1 and 4096 bytes give one
    // page, 4097 give two, and 0 gives one through the added term.
    const std::size_t usable = ((minBytes + page - 1) / page + (minBytes == 0 ? 1 : 0)) * page;
    const std::size_t total = usable + 2 * page;
    // Everything is mapped without access in one piece, and only the middle is opened below. The
    // first and last page stay closed and, being one mapping, lie directly against the usable
    // pages.
    void* base = ::mmap(nullptr, total, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (base == MAP_FAILED) {
        throw std::bad_alloc();
    }
    auto* usableStart = static_cast<std::byte*>(base) + page;
    if (::mprotect(usableStart, usable, PROT_READ | PROT_WRITE) != 0) {
        ::munmap(base, total);
        throw std::bad_alloc();
    }
    return {usableStart, usable, base, total};
}

// Takes the guards away too, as base and totalBytes cover the whole mapping. A default-made
// GuardedPages is accepted and ignored.
void freeGuardedPages(const GuardedPages& pages) noexcept {
    if (pages.base != nullptr) {
        ::munmap(pages.base, pages.totalBytes);
    }
}

// The pages stay mapped, so their addresses are not handed out again and a late access faults
// until freeGuardedPages is called.
void lockGuardedPages(const GuardedPages& pages) noexcept {
    if (pages.usable != nullptr) {
        ::mprotect(pages.usable, pages.usableBytes, PROT_NONE);
    }
}

std::vector<std::string> commandLineWords(int argc, char** argv) {
    return {argv, argv + argc};
}

std::string executablePath() {
    std::string path(PATH_MAX, '\0');
    const ssize_t length = ::readlink("/proc/self/exe", path.data(), path.size());
    // readlink cuts a long path without an error and adds no terminator, so a completely filled
    // buffer is treated as a failure.
    if (length <= 0 || static_cast<std::size_t>(length) >= path.size()) {
        return {};
    }
    path.resize(static_cast<std::size_t>(length));
    return path;
}

// The value tells apart threads that exist at the same time; it may be used again once a thread
// has ended and been joined.
std::uint64_t currentThreadId() noexcept {
    return static_cast<std::uint64_t>(::pthread_self());
}

} // namespace qxhost::platform
