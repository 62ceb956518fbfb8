// Interrupts on Linux. The handler only does what is safe inside a signal handler: it kills the
// running group, or, when none runs, removes the registered files and ends the tool. Ending and
// reaping what a group left behind takes the tool's normal code, so runIsolated does it and then
// asks endIfInterrupted to finish.

#include "platform/Interrupts.h"

#include <array>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>

#include <unistd.h>

namespace qxhost::platform {

namespace {

constexpr std::array<int, 3> kStopSignals = {SIGINT, SIGTERM, SIGHUP};
// The tool writes at most a report, a plot and a rendering at once.
constexpr std::size_t kMostRemovedFiles = 4;
// The status a shell shows for a program ended by a signal, should raising it not end the tool.
constexpr int kSignalledStatusBase = 128;

struct RemovedFile {
    std::atomic<bool> taken{false};
    std::atomic<bool> ready{false};
    std::array<char, PATH_MAX> path{};
};

std::array<RemovedFile, kMostRemovedFiles> removedFiles;
// What runningGroup holds once the group's leader is reaped and its number may be reused.
constexpr pid_t kReapedGroup = -1;
std::atomic<pid_t> runningGroup{0};
std::atomic<int> pendingSignal{0};

[[noreturn]] void endAsSignalled(int signal) noexcept {
    for (RemovedFile& file : removedFiles) {
        if (file.ready.load()) {
            ::unlink(file.path.data());
        }
    }
    struct sigaction usual {};
    usual.sa_handler = SIG_DFL;
    ::sigemptyset(&usual.sa_mask);
    ::sigaction(signal, &usual, nullptr);
    sigset_t only{};
    ::sigemptyset(&only);
    ::sigaddset(&only, signal);
    ::sigprocmask(SIG_UNBLOCK, &only, nullptr);
    ::raise(signal);
    ::_exit(kSignalledStatusBase + signal);
}

extern "C" void onStopSignal(int signal) {
    const int saved = errno;
    pendingSignal.store(signal);
    const pid_t group = runningGroup.load();
    if (group == 0) {
        endAsSignalled(signal);
    }
    if (group > 0) {
        ::kill(-group, SIGKILL);
        ::kill(group, SIGKILL);
    }
    errno = saved;
}

} // namespace

void watchInterrupts() {
    struct sigaction stop {};
    stop.sa_handler = onStopSignal;
    ::sigemptyset(&stop.sa_mask);
    for (const int signal : kStopSignals) {
        ::sigaddset(&stop.sa_mask, signal); // one handler at a time
    }
    // No SA_RESTART: the wait for a check's process returns at once.
    stop.sa_flags = 0;
    for (const int signal : kStopSignals) {
        ::sigaction(signal, &stop, nullptr);
    }
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    ::sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGPIPE, &ignore, nullptr);
}

bool removeOnInterrupt(const std::string& path) {
    if (path.size() >= PATH_MAX) {
        return false;
    }
    for (RemovedFile& file : removedFiles) {
        bool expected = false;
        if (file.taken.compare_exchange_strong(expected, true)) {
            std::memcpy(file.path.data(), path.c_str(), path.size() + 1);
            file.ready.store(true);
            return true;
        }
    }
    return false;
}

void keepOnInterrupt(const std::string& path) {
    for (RemovedFile& file : removedFiles) {
        if (file.ready.load() && path == file.path.data()) {
            file.ready.store(false);
            file.taken.store(false);
        }
    }
}

void startedGroup(std::int64_t group) noexcept {
    runningGroup.store(static_cast<pid_t>(group));
}

void reapedGroup() noexcept {
    runningGroup.store(kReapedGroup);
}

void endedGroup() noexcept {
    runningGroup.store(0);
    endIfInterrupted(); // a stop that came while the group was being reaped
}

bool interruptPending() noexcept {
    return pendingSignal.load() != 0;
}

void endIfInterrupted() noexcept {
    if (const int signal = pendingSignal.load(); signal != 0 && runningGroup.load() == 0) {
        endAsSignalled(signal);
    }
}

void restoreDefaultSignals() noexcept {
    struct sigaction usual {};
    usual.sa_handler = SIG_DFL;
    ::sigemptyset(&usual.sa_mask);
    for (const int signal : kStopSignals) {
        ::sigaction(signal, &usual, nullptr);
    }
    ::sigaction(SIGPIPE, &usual, nullptr);
    sigset_t none{};
    ::sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
}

} // namespace qxhost::platform
