// Interrupts on Windows. The console's control handler runs on a thread of its own: it ends the
// running check's job (the check's process and all it started) and waits for its processes to
// go, since a file they hold open cannot be removed, then removes the files the tool was still
// writing before the usual ending goes on. The job also ends the check's processes when the
// tool ends however else it ends.

#include "platform/Interrupts.h"
#include "platform/WindowsText.h"

#include <windows.h>

#include <bit>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace qxhost::platform {

namespace {

// As the job ends a check's processes at its limit.
constexpr UINT kEndedByStop = 1;
constexpr auto kEndingLimit = std::chrono::seconds(5);
constexpr auto kEndingPause = std::chrono::milliseconds(1);

std::mutex stopLock;
std::vector<std::wstring> removedFiles;
HANDLE runningJob = nullptr;

bool jobHasProcesses(HANDLE job) noexcept {
    JOBOBJECT_BASIC_ACCOUNTING_INFORMATION accounting{};
    return ::QueryInformationJobObject(job, JobObjectBasicAccountingInformation, &accounting,
                                       sizeof accounting, nullptr) != 0 &&
           accounting.ActiveProcesses > 0;
}

BOOL WINAPI onConsoleStop(DWORD /*event*/) {
    const std::scoped_lock lock(stopLock);
    if (runningJob != nullptr) {
        ::TerminateJobObject(runningJob, kEndedByStop);
        const auto giveUp = std::chrono::steady_clock::now() + kEndingLimit;
        while (jobHasProcesses(runningJob) && std::chrono::steady_clock::now() < giveUp) {
            std::this_thread::sleep_for(kEndingPause);
        }
    }
    for (const std::wstring& file : removedFiles) {
        ::DeleteFileW(file.c_str());
    }
    return FALSE; // the usual ending follows
}

} // namespace

void watchInterrupts() {
    ::SetConsoleCtrlHandler(onConsoleStop, TRUE);
}

bool removeOnInterrupt(const std::string& path) {
    const std::scoped_lock lock(stopLock);
    removedFiles.push_back(toWide(path));
    return true;
}

void keepOnInterrupt(const std::string& path) {
    const std::scoped_lock lock(stopLock);
    std::erase(removedFiles, toWide(path));
}

// The group is the check's job object, whose handle the tool keeps until endedGroup.
void startedGroup(std::int64_t group) noexcept {
    const std::scoped_lock lock(stopLock);
    runningJob = std::bit_cast<HANDLE>(static_cast<std::intptr_t>(group));
}

void reapedGroup() noexcept {}

void endedGroup() noexcept {
    const std::scoped_lock lock(stopLock);
    runningJob = nullptr;
}

bool interruptPending() noexcept {
    return false;
}
void endIfInterrupted() noexcept {}
void restoreDefaultSignals() noexcept {}

} // namespace qxhost::platform
