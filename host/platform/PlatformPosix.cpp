// The platform layer on Linux: dlopen for modules, libelf for the description section, fork
// for isolation, mmap and mprotect for guarded pages.

#include "platform/Platform.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <new>

#include <dlfcn.h>
#include <fcntl.h>
#include <gelf.h>
#include <libelf.h>
#include <poll.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

namespace qxhost::platform {

namespace {

constexpr const char* kDescriptionSection = "GMPXML";
constexpr int kChildFailureStatus = 125;

class FileDescriptor {
public:
    explicit FileDescriptor(int fd) noexcept : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    FileDescriptor(FileDescriptor&&) = delete;
    FileDescriptor& operator=(FileDescriptor&&) = delete;
    int get() const noexcept { return fd_; }
    void close() noexcept {
        if (fd_ >= 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }

private:
    int fd_;
};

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

bool writeAll(int fd, const std::string& text) noexcept {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t written = ::write(fd, text.data() + done, text.size() - done);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return false;
        }
        done += static_cast<std::size_t>(written);
    }
    return true;
}

// Reads from fd until end of file or until the deadline; false on the deadline.
bool readUntilEnd(int fd, std::chrono::steady_clock::time_point deadline, std::string& out) {
    char chunk[4096];
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            return false;
        }
        pollfd waitFor{fd, POLLIN, 0};
        const int ready = ::poll(&waitFor, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        if (ready == 0) {
            return false;
        }
        if (ready < 0) {
            return true; // nothing more can be read; the child's status tells the rest
        }
        const ssize_t got = ::read(fd, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            return true;
        }
        out.append(chunk, static_cast<std::size_t>(got));
    }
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

IsolatedOutcome runIsolated(const std::function<std::string()>& body,
                            std::chrono::milliseconds limit) {
    int channel[2] = {-1, -1};
    if (::pipe2(channel, O_CLOEXEC) != 0) {
        return {IsolatedOutcome::Ending::ExitedEarly, {}, "cannot create a pipe"};
    }
    FileDescriptor reading(channel[0]);
    FileDescriptor writing(channel[1]);
    std::fflush(nullptr); // nothing buffered may be written twice
    const pid_t child = ::fork();
    if (child < 0) {
        return {IsolatedOutcome::Ending::ExitedEarly, {}, "cannot fork"};
    }
    if (child == 0) {
        reading.close();
        int status = kChildFailureStatus;
        try {
            if (writeAll(writing.get(), body())) {
                status = 0;
            }
        } catch (...) {
            status = kChildFailureStatus;
        }
        std::fflush(nullptr);
        ::_exit(status);
    }
    writing.close();
    std::string payload;
    const bool ended =
        readUntilEnd(reading.get(), std::chrono::steady_clock::now() + limit, payload);
    if (!ended) {
        ::kill(child, SIGKILL);
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    IsolatedOutcome outcome;
    if (!ended) {
        outcome.ending = IsolatedOutcome::Ending::TimedOut;
        outcome.detail = "no result within " + std::to_string(limit.count()) + " ms";
    } else if (WIFSIGNALED(status)) {
        outcome.ending = IsolatedOutcome::Ending::Crashed;
        outcome.detail = std::string("signal ") + std::to_string(WTERMSIG(status)) + " (" +
                         ::strsignal(WTERMSIG(status)) + ")";
    } else if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        outcome.ending = IsolatedOutcome::Ending::ExitedEarly;
        outcome.detail = "exit status " + std::to_string(WEXITSTATUS(status));
    } else {
        outcome.payload = std::move(payload);
    }
    return outcome;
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

std::uint64_t currentThreadId() noexcept {
    return static_cast<std::uint64_t>(::pthread_self());
}

} // namespace qxhost::platform
