// Interrupts on Windows. The job object already ends a check's process and all it started when
// the tool ends, however it ends; what is left is the files the tool was still writing, removed
// from the console's control handler (which runs on a thread of its own) before the usual
// ending goes on.

#include "platform/Interrupts.h"
#include "platform/WindowsText.h"

#include <windows.h>

#include <mutex>
#include <string>
#include <vector>

namespace qxhost::platform {

namespace {

std::mutex removedLock;
std::vector<std::wstring> removedFiles;

BOOL WINAPI onConsoleStop(DWORD /*event*/) {
    const std::scoped_lock lock(removedLock);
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
    const std::scoped_lock lock(removedLock);
    removedFiles.push_back(toWide(path));
    return true;
}

void keepOnInterrupt(const std::string& path) {
    const std::scoped_lock lock(removedLock);
    std::erase(removedFiles, toWide(path));
}

void startedGroup(std::int64_t /*group*/) noexcept {}
void reapedGroup() noexcept {}
void endedGroup() noexcept {}
bool interruptPending() noexcept {
    return false;
}
void endIfInterrupted() noexcept {}
void restoreDefaultSignals() noexcept {}

} // namespace qxhost::platform
