// The platform layer on Linux: dlopen for modules, libelf for the description section, mmap
// and mprotect for guarded pages. Isolation and the allocation counter live in their own files.

#include "platform/FileDescriptor.h"
#include "platform/Platform.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <new>

#include <dlfcn.h>
#include <fcntl.h>
#include <gelf.h>
#include <libelf.h>
#include <pthread.h>
#include <sys/mman.h>
#include <unistd.h>

namespace qxhost::platform {

namespace {

constexpr const char* kDescriptionSection = "GMPXML";

class ElfFile {
public:
    explicit ElfFile(int fd) noexcept : elf_(elf_begin(fd, ELF_C_READ, nullptr)) {}
    ~ElfFile() {
        if (elf_ != nullptr) {
            elf_end(elf_);
        }
    }
    ElfFile(const ElfFile&) = delete;
    ElfFile& operator=(const ElfFile&) = delete;
    ElfFile(ElfFile&&) = delete;
    ElfFile& operator=(ElfFile&&) = delete;
    Elf* get() const noexcept { return elf_; }

private:
    Elf* elf_;
};

std::string elfError() {
    return elf_errmsg(-1);
}

std::size_t pageSize() noexcept {
    return static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
}

} // namespace

ModuleHandle* loadModule(const std::string& path, std::string& error) {
    // A path without a slash would make dlopen search the library path instead of the file.
    const std::string target = path.find('/') == std::string::npos ? "./" + path : path;
    void* handle = ::dlopen(target.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* why = ::dlerror();
        error = why != nullptr ? why : "dlopen failed";
    }
    return static_cast<ModuleHandle*>(handle);
}

void* findSymbol(ModuleHandle* module, const char* name) {
    return module == nullptr ? nullptr : ::dlsym(module, name);
}

void unloadModule(ModuleHandle* module) {
    if (module != nullptr) {
        ::dlclose(module);
    }
}

std::optional<DescriptionBytes> readDescription(const std::string& modulePath, std::string& error) {
    if (elf_version(EV_CURRENT) == EV_NONE) {
        error = "libelf is out of date: " + elfError();
        return std::nullopt;
    }
    const FileDescriptor file(::open(modulePath.c_str(), O_RDONLY | O_CLOEXEC));
    if (file.get() < 0) {
        error = "cannot open " + modulePath + ": " + std::strerror(errno);
        return std::nullopt;
    }
    const ElfFile elf(file.get());
    if (elf.get() == nullptr || elf_kind(elf.get()) != ELF_K_ELF) {
        error = modulePath + " is not an ELF file";
        return std::nullopt;
    }
    std::size_t namesIndex = 0;
    if (elf_getshdrstrndx(elf.get(), &namesIndex) != 0) {
        error = "cannot read the section names: " + elfError();
        return std::nullopt;
    }
    for (Elf_Scn* section = elf_nextscn(elf.get(), nullptr); section != nullptr;
         section = elf_nextscn(elf.get(), section)) {
        GElf_Shdr header{};
        if (gelf_getshdr(section, &header) == nullptr) {
            continue;
        }
        const char* name = elf_strptr(elf.get(), namesIndex, header.sh_name);
        if (name == nullptr || std::strcmp(name, kDescriptionSection) != 0) {
            continue;
        }
        DescriptionBytes found;
        found.where = std::string("ELF section ") + kDescriptionSection;
        for (Elf_Data* data = elf_rawdata(section, nullptr); data != nullptr;
             data = elf_rawdata(section, data)) {
            const auto* begin = static_cast<const std::uint8_t*>(data->d_buf);
            if (begin != nullptr) {
                found.bytes.insert(found.bytes.end(), begin, begin + data->d_size);
            }
        }
        return found;
    }
    error = std::string("no section ") + kDescriptionSection + " in " + modulePath;
    return std::nullopt;
}

GuardedPages allocateGuardedPages(std::size_t minBytes) {
    const std::size_t page = pageSize();
    const std::size_t usable = ((minBytes + page - 1) / page + (minBytes == 0 ? 1 : 0)) * page;
    const std::size_t total = usable + 2 * page;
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

void freeGuardedPages(const GuardedPages& pages) noexcept {
    if (pages.base != nullptr) {
        ::munmap(pages.base, pages.totalBytes);
    }
}

std::string executablePath() {
    std::string path(PATH_MAX, '\0');
    const ssize_t length = ::readlink("/proc/self/exe", path.data(), path.size());
    if (length <= 0 || static_cast<std::size_t>(length) >= path.size()) {
        return {};
    }
    path.resize(static_cast<std::size_t>(length));
    return path;
}

std::uint64_t currentThreadId() noexcept {
    return static_cast<std::uint64_t>(::pthread_self());
}

} // namespace qxhost::platform
