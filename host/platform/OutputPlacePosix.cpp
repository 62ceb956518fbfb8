// Output places on Linux: lstat and stat tell a symbolic link, a regular file and a special
// file apart; a FIFO is opened without waiting, so that one nobody reads is refused at once.

#include "platform/FileDescriptor.h"
#include "platform/OutputPlace.h"

#include <array>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qxhost::platform {

namespace {

constexpr mode_t kNewFileMode = 0666; // less the user's umask, as any program creates files
// 65,536 bytes, the most that copyFileTo reads in one round; the buffer lives on the stack.
constexpr std::size_t kCopyChunk = std::size_t{1} << 16U;

// Describes errno as it stands at the call, so it means something only straight after a failed
// system call.
std::string reason() {
    return std::strerror(errno);
}

} // namespace

// Decides from two looks at the path: lstat sees the name itself, stat what it leads to. Nothing
// is opened or created here.
std::optional<OutputPlace> outputPlace(const std::string& path, std::string& error) {
    if (path == "-" || path == "/dev/stdout") {
        return OutputPlace{OutputPlace::Kind::StandardOutput, path};
    }
    struct stat link {};
    if (::lstat(path.c_str(), &link) != 0) {
        // ENOENT also comes back when a parent directory is missing; that case passes as a new
        // file here and fails when the file is created.
        if (errno == ENOENT) {
            return OutputPlace{OutputPlace::Kind::NewFile, path};
        }
        error = "cannot write " + path + ": " + reason();
        return std::nullopt;
    }
    struct stat target {};
    if (::stat(path.c_str(), &target) != 0) {
        error = S_ISLNK(link.st_mode)
                    ? path + " is a symbolic link to a file that does not exist; name the file"
                    : "cannot write " + path + ": " + reason();
        return std::nullopt;
    }
    if (S_ISDIR(target.st_mode)) {
        error = path + " is a directory; name a file in it";
        return std::nullopt;
    }
    if (S_ISSOCK(target.st_mode)) {
        error = path + " is a socket, which the tool does not write to";
        return std::nullopt;
    }
    // FIFOs and devices are left here. The path stays unresolved even when it is a link, since
    // opening it without create follows links.
    if (!S_ISREG(target.st_mode)) {
        return OutputPlace{OutputPlace::Kind::WriteThrough, path};
    }
    if (!S_ISLNK(link.st_mode)) {
        return OutputPlace{OutputPlace::Kind::RegularFile, path};
    }
    // Replacing the link's file, not the link, keeps the link as it is.
    std::array<char, PATH_MAX> resolved{};
    // With out.json linking to data/real.json, the place becomes the absolute path of real.json,
    // so a file written beside it lands in data, not next to the link.
    if (::realpath(path.c_str(), resolved.data()) == nullptr) {
        error = "cannot write " + path + ": " + reason();
        return std::nullopt;
    }
    return OutputPlace{OutputPlace::Kind::RegularFile, resolved.data()};
}

// O_NONBLOCK makes opening a FIFO without a reader fail with ENXIO instead of waiting. O_NOFOLLOW
// goes only with create, because written-through paths may be links.
int openForWriting(const std::string& path, bool create, std::string& error) {
    const int flags =
        O_WRONLY | O_CLOEXEC | O_NONBLOCK | (create ? O_CREAT | O_TRUNC | O_NOFOLLOW : 0);
    const int descriptor = ::open(path.c_str(), flags, kNewFileMode);
    if (descriptor < 0) {
        error = errno == ENXIO ? "it is a FIFO that no process reads" : reason();
        return -1;
    }
    // Written to in the usual, waiting way from here on.
    ::fcntl(descriptor, F_SETFL, ::fcntl(descriptor, F_GETFL) & ~O_NONBLOCK);
    return descriptor;
}

bool writeAll(int descriptor, std::span<const std::uint8_t> bytes, std::string& error) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        // A write may take fewer bytes than asked: if 65,536 of 100,000 are taken, the next round
        // asks for the remaining 34,464. An empty span succeeds without any write.
        const ssize_t written = ::write(descriptor, bytes.data() + done, bytes.size() - done);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        // Zero has to count as a failure, or the loop would repeat without moving on.
        if (written <= 0) {
            error = written < 0 ? reason() : "nothing more could be written";
            return false;
        }
        done += static_cast<std::size_t>(written);
    }
    return true;
}

bool closeDescriptor(int descriptor, std::string& error) {
    // Linux gives the descriptor up even when close reports an error, so the caller must not close
    // it again.
    if (::close(descriptor) != 0) {
        error = reason();
        return false;
    }
    return true;
}

int takeStandardOutput(std::string& error) {
    // Asking for a number of at least 3 keeps the copy off the three standard descriptors, even
    // when one of them is closed. The copy has to be made before dup2 overwrites descriptor 1.
    const int saved = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    if (saved < 0 || ::dup2(STDERR_FILENO, STDOUT_FILENO) < 0) {
        error = reason();
        return -1;
    }
    return saved;
}

bool copyFileTo(const std::string& path, int descriptor, std::string& error) {
    const FileDescriptor from(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (from.get() < 0) {
        error = reason();
        return false;
    }
    std::array<std::uint8_t, kCopyChunk> chunk{};
    for (;;) {
        const ssize_t got = ::read(from.get(), chunk.data(), chunk.size());
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            error = reason();
            return false;
        }
        if (got == 0) {
            // An empty file ends here in the first round and counts as copied.
            return true;
        }
        if (!writeAll(descriptor, {chunk.data(), static_cast<std::size_t>(got)}, error)) {
            return false;
        }
    }
}

void removeFile(const std::string& path) {
    ::unlink(path.c_str());
}

bool inIsolatedChild() noexcept {
    return false; // a forked child never comes back to the command's code
}

} // namespace qxhost::platform
