/*
 * Owns one descriptor, with negative values meaning none; it can be neither copied nor moved, so
 * two objects do not come to close the same one.
 */
#pragma once
// A POSIX file descriptor, closed at the end.

#include <unistd.h>

namespace qxhost::platform {

class FileDescriptor {
public:
    explicit FileDescriptor(int fd = -1) noexcept : fd_(fd) {}
    ~FileDescriptor() { close(); }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    FileDescriptor(FileDescriptor&&) = delete;
    FileDescriptor& operator=(FileDescriptor&&) = delete;
    int get() const noexcept { return fd_; }
    void reset(int fd) noexcept {
        close();
        fd_ = fd;
    }
    void close() noexcept {
        if (fd_ >= 0) {
            ::close(fd_);
            // Forgotten once closed, so that the destructor does not close a number the system may
            // have given out again.
            fd_ = -1;
        }
    }

private:
    int fd_;
};

} // namespace qxhost::platform
