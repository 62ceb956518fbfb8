// runIsolated on Linux: the body runs in a forked child that leads a process group of its own.
// The child's standard input reads /dev/null and its standard output and error go into a pipe
// the tool reads as stray output; the result travels framed on a pipe of its own, at a
// descriptor far from the standard ones. The tool is the subreaper of everything the child
// starts, so that a process which leaves the group still comes back to it to be ended.

#include "platform/ChildProgress.h"
#include "platform/FileDescriptor.h"
#include "platform/Interrupts.h"
#include "platform/Platform.h"
#include "platform/ResultFrame.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <new>
#include <poll.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace qxhost::platform {

namespace {

// The child's exit status when its body threw or its result could not be written.
constexpr int kChildFailureStatus = kResultUnwrittenStatus;
// The result channel's descriptor in the child: well above those a module meets by accident.
constexpr int kResultDescriptorFloor = 200;
// How much stray output is kept; the rest is read and dropped so the child never blocks on it.
constexpr std::size_t kStrayOutputKept = 4096;
// A result longer than this cannot be one the tool's own body wrote.
constexpr std::size_t kResultKept = std::size_t{256} << 20U;
// How often the tool looks at the child when the platform cannot wake it at the child's end.
constexpr std::chrono::milliseconds kExitPollInterval{10};
// How long the tool keeps ending processes the child left behind before it gives up on them.
constexpr std::chrono::seconds kEndingLimit{5};
constexpr std::chrono::milliseconds kEndingPause{1};
constexpr std::size_t kReadChunk = 4096;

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

// Everything readable from a non-blocking descriptor now; false once it reached end of file.
bool readAvailable(int fd, std::string& out, std::size_t keep) {
    std::array<char, kReadChunk> chunk{};
    for (;;) {
        const ssize_t got = ::read(fd, chunk.data(), chunk.size());
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got == 0) {
            return false;
        }
        if (got < 0) {
            return errno == EAGAIN || errno == EWOULDBLOCK;
        }
        const std::size_t room = keep > out.size() ? keep - out.size() : 0;
        out.append(chunk.data(), std::min(room, static_cast<std::size_t>(got)));
    }
}

// What an isolated child tells the tool while it runs, on a page shared across the fork.
ChildProgress* sharedProgress() {
    static ChildProgress* const shared = [] {
        void* page = ::mmap(nullptr, sizeof(ChildProgress), PROT_READ | PROT_WRITE,
                            MAP_SHARED | MAP_ANONYMOUS, -1, 0);
        return page == MAP_FAILED ? nullptr : new (page) ChildProgress();
    }();
    return shared;
}

bool inChild = false;
std::string handed; // what the tool hands to its isolated calls; a child has its own copy

void becomeSubreaper() {
    static const bool done = [] {
        ::prctl(PR_SET_CHILD_SUBREAPER, 1);
        return true;
    }();
    (void)done;
}

// A descriptor that becomes readable when the process ends, where the kernel offers one.
int processDescriptor(pid_t pid) {
#ifdef SYS_pidfd_open
    return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
#else
    (void)pid;
    return -1;
#endif
}

// A process whose parent is this one, and the process group it is in.
struct OwnChild {
    pid_t pid = 0;
    pid_t group = 0;
};

// The process group of process pid, from its stat line (which a zombie still has); 0 when it is
// gone. The name in parentheses may hold anything; the fields after its last ')' do not.
pid_t groupOf(pid_t pid, pid_t& parent) {
    const std::string statPath = "/proc/" + std::to_string(pid) + "/stat";
    FILE* stat = std::fopen(statPath.c_str(), "re");
    if (stat == nullptr) {
        return 0;
    }
    std::array<char, kReadChunk> line{};
    const std::size_t got = std::fread(line.data(), 1, line.size() - 1, stat);
    std::fclose(stat);
    const std::string text(line.data(), got);
    const std::size_t close = text.rfind(')');
    char state = 0;
    long parentNumber = 0;
    long group = 0;
    if (close == std::string::npos ||
        std::sscanf(text.c_str() + close + 1, " %c %ld %ld", &state, &parentNumber, &group) != 3) {
        return 0;
    }
    parent = static_cast<pid_t>(parentNumber);
    return static_cast<pid_t>(group);
}

// The numbers the kernel lists as children of the tool's threads, ended or not; false where it
// keeps no such list. Reading these few short files is fast enough to keep up with a process
// that forks away at every step, which a walk over all of /proc is not on a busy machine.
bool listedChildren(std::vector<pid_t>& children) {
    DIR* threads = ::opendir("/proc/self/task");
    if (threads == nullptr) {
        return false;
    }
    bool listed = false;
    while (const dirent* entry = ::readdir(threads)) {
        if (entry->d_name[0] == '.') {
            continue;
        }
        const std::string path = std::string("/proc/self/task/") + entry->d_name + "/children";
        FILE* list = std::fopen(path.c_str(), "re");
        if (list == nullptr) {
            continue;
        }
        listed = true;
        long pid = 0;
        while (std::fscanf(list, "%ld", &pid) == 1) {
            children.push_back(static_cast<pid_t>(pid));
        }
        std::fclose(list);
    }
    ::closedir(threads);
    return listed;
}

// Every process in /proc, for a kernel that lists no children.
std::vector<pid_t> everyProcess() {
    std::vector<pid_t> all;
    DIR* processes = ::opendir("/proc");
    if (processes == nullptr) {
        return all;
    }
    while (const dirent* entry = ::readdir(processes)) {
        char* end = nullptr;
        const long pid = std::strtol(entry->d_name, &end, 10);
        if (end != entry->d_name && *end == '\0') {
            all.push_back(static_cast<pid_t>(pid));
        }
    }
    ::closedir(processes);
    return all;
}

// The processes whose parent is this one, ended or not.
std::vector<OwnChild> ownChildren() {
    std::vector<pid_t> candidates;
    if (!listedChildren(candidates)) {
        candidates = everyProcess();
    }
    std::vector<OwnChild> children;
    const pid_t self = ::getpid();
    for (const pid_t pid : candidates) {
        pid_t parent = 0;
        const pid_t group = groupOf(pid, parent);
        if (group != 0 && parent == self) {
            children.push_back({pid, group});
        }
    }
    return children;
}

struct LeftBehind {
    bool allEnded = true;
    bool escaped = false; // a process had left the check's group (or started a session)
};

// Kills and reaps every process that came back to this one as its subreaper (those the child
// started and that left its group, or outlived it), until none is left or the ending limit
// passes. Each is looked at before it is reaped, for the group it was in. No pause while new
// ones keep coming: a process that forks and leaves at every step must not outrun the ending.
LeftBehind endWhatItLeftBehind(pid_t checkGroup) {
    LeftBehind left;
    const auto giveUp = std::chrono::steady_clock::now() + kEndingLimit;
    for (;;) {
        const std::vector<OwnChild> children = ownChildren();
        for (const OwnChild& child : children) {
            left.escaped = left.escaped || child.group != checkGroup;
            ::kill(child.pid, SIGKILL);
        }
        int status = 0;
        pid_t reaped = 0;
        while ((reaped = ::waitpid(-1, &status, WNOHANG)) > 0) {
        }
        if (reaped < 0 && errno == ECHILD) {
            return left;
        }
        if (std::chrono::steady_clock::now() > giveUp) {
            left.allEnded = false;
            return left;
        }
        if (children.empty()) {
            std::this_thread::sleep_for(kEndingPause);
        }
    }
}

[[noreturn]] void runAsChild(const std::function<std::string()>& body, std::uint64_t token,
                             pid_t tool, int resultWrite, int outputWrite, int resultRead,
                             int outputRead) {
    ::setpgid(0, 0);
    inChild = true;
    restoreDefaultSignals();
    // The child ends with the tool however the tool ends; a tool that ended before this line
    // was reached can no longer send the signal, so the child looks for itself.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != tool) {
        ::_exit(kChildFailureStatus);
    }
    ::close(resultRead);
    ::close(outputRead);
    const int nowhere = ::open("/dev/null", O_RDONLY);
    if (nowhere >= 0) {
        ::dup2(nowhere, STDIN_FILENO);
        ::close(nowhere);
    }
    ::dup2(outputWrite, STDOUT_FILENO);
    ::dup2(outputWrite, STDERR_FILENO);
    ::close(outputWrite);
    int result = ::fcntl(resultWrite, F_DUPFD_CLOEXEC, kResultDescriptorFloor);
    if (result >= 0) {
        ::close(resultWrite);
    } else {
        result = resultWrite;
    }
    int status = kChildFailureStatus;
    try {
        const std::string payload = body();
        std::fflush(nullptr); // what the body's process printed arrives before the verdict
        if (writeAll(result, frameResult(token, payload))) {
            status = 0;
        }
    } catch (...) {
        status = kChildFailureStatus;
    }
    ::_exit(status);
}

IsolatedOutcome cannotStart(const char* what) {
    return {IsolatedOutcome::Ending::ExitedEarly,
            {},
            std::string("cannot start the check's process: ") + what + ": " + std::strerror(errno),
            {}};
}

IsolatedOutcome outcomeOf(int status, bool timedOut, std::chrono::milliseconds limit,
                          std::uint64_t token, const std::string& channel) {
    IsolatedOutcome outcome;
    if (timedOut) {
        outcome.ending = IsolatedOutcome::Ending::TimedOut;
        outcome.detail = "no result within " + std::to_string(limit.count()) + " ms";
    } else if (WIFSIGNALED(status)) {
        outcome.ending = IsolatedOutcome::Ending::Crashed;
        outcome.detail = std::string("signal ") + std::to_string(WTERMSIG(status)) + " (" +
                         ::strsignal(WTERMSIG(status)) + ")";
    } else if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        outcome.ending = IsolatedOutcome::Ending::ExitedEarly;
        outcome.detail = exitStatusText(static_cast<unsigned long>(WEXITSTATUS(status)), false);
    } else {
        judgeResultChannel(token, channel, outcome);
    }
    return outcome;
}

} // namespace

void handToIsolatedCalls(const std::string& text) {
    if (!inChild) {
        handed = text;
    }
}

std::string handedToIsolatedCall() {
    return handed;
}

ChildProgress* progressOfThisChild() noexcept {
    return inChild ? sharedProgress() : nullptr;
}

IsolatedOutcome runIsolated(const std::function<std::string()>& body,
                            std::chrono::milliseconds limit, std::chrono::milliseconds stallLimit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    becomeSubreaper();
    std::array<int, 2> result{-1, -1};
    std::array<int, 2> output{-1, -1};
    if (::pipe2(result.data(), O_CLOEXEC) != 0) {
        return cannotStart("no pipe");
    }
    FileDescriptor resultRead(result[0]);
    FileDescriptor resultWrite(result[1]);
    if (::pipe2(output.data(), O_CLOEXEC) != 0) {
        return cannotStart("no pipe");
    }
    FileDescriptor outputRead(output[0]);
    FileDescriptor outputWrite(output[1]);
    const std::uint64_t token = freshFrameToken();
    std::fflush(nullptr); // nothing buffered may be written twice
    const pid_t tool = ::getpid();
    ChildProgress* const shared = sharedProgress();
    if (shared != nullptr) {
        shared->stage.store(static_cast<int>(IsolatedStage::Working));
        shared->steps.store(0);
        shared->noteLength = 0;
    }
    StallWatch stall(shared, stallLimit);
    bool stalled = false;
    const pid_t child = ::fork();
    if (child < 0) {
        return cannotStart("fork");
    }
    if (child == 0) {
        runAsChild(body, token, tool, resultWrite.get(), outputWrite.get(), resultRead.get(),
                   outputRead.get());
    }
    ::setpgid(child, child); // as the child does itself: whichever runs first
    startedGroup(child);
    resultWrite.close();
    outputWrite.close();
    ::fcntl(resultRead.get(), F_SETFL, O_NONBLOCK);
    ::fcntl(outputRead.get(), F_SETFL, O_NONBLOCK);
    const FileDescriptor childEnded(processDescriptor(child));

    std::string channel;
    std::string stray;
    std::array<bool, 2> open{true, true};
    bool timedOut = false;
    for (;;) {
        open[0] = open[0] && readAvailable(resultRead.get(), channel, kResultKept);
        open[1] = open[1] && readAvailable(outputRead.get(), stray, kStrayOutputKept);
        // Seen, not reaped: the child's number stays its own until its group has been killed.
        siginfo_t seen{};
        if (::waitid(P_PID, static_cast<id_t>(child), &seen, WEXITED | WNOHANG | WNOWAIT) == 0 &&
            seen.si_pid == child) {
            break;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (interruptPending()) {
            break;
        }
        if (left.count() <= 0) {
            timedOut = true;
            break;
        }
        auto wait = childEnded.get() >= 0 ? left : std::min(left, kExitPollInterval);
        if (stall.watching()) {
            const auto still = stall.untilStalled();
            if (still.count() <= 0) {
                timedOut = true;
                stalled = true;
                break;
            }
            wait = std::min(wait, std::max(still, kExitPollInterval));
        }
        std::array<pollfd, 3> watch{{{open[0] ? resultRead.get() : -1, POLLIN, 0},
                                     {open[1] ? outputRead.get() : -1, POLLIN, 0},
                                     {childEnded.get(), POLLIN, 0}}};
        ::poll(watch.data(), watch.size(), static_cast<int>(wait.count()));
    }
    ::kill(-child, SIGKILL);
    int status = 0;
    if (timedOut || interruptPending()) {
        ::kill(child, SIGKILL);
    }
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    reapedGroup();
    const LeftBehind left = endWhatItLeftBehind(child);
    endedGroup(); // and when the tool was told to stop, it ends here
    // What the child wrote before it ended is all in the pipes now.
    readAvailable(resultRead.get(), channel, kResultKept);
    readAvailable(outputRead.get(), stray, kStrayOutputKept);
    IsolatedOutcome ended = outcomeOf(status, timedOut, limit, token, channel);
    addWhereItEnded(ended, shared, stalled, stallLimit);
    ended.strayOutput = std::move(stray);
    ended.escaped = left.escaped;
    if (left.escaped) {
        ended.detail += ended.detail.empty() ? "" : "; ";
        ended.detail += "a process it started left the check's process group";
    }
    if (!left.allEnded) {
        ended.detail += ended.detail.empty() ? "" : "; ";
        ended.detail += "some processes it started could not be ended";
    }
    return ended;
}

} // namespace qxhost::platform
