#pragma once
// What the tool does when it is told to stop (Ctrl-C, SIGTERM, a closed terminal): the check's
// process and everything in its group are ended and reaped, the files the tool was still
// writing are removed, and the tool ends as the signal would have ended it, so that whoever
// sent it sees the same status as from any other program.

#include <cstdint>
#include <string>

namespace qxhost::platform {

// Takes over SIGINT, SIGTERM and SIGHUP for the rest of the tool's life, and ignores SIGPIPE
// so that a closed standard output (`| head`) does not end the tool before it writes its
// reports. Called once, before any command runs.
void watchInterrupts();

// A file the tool is writing and must not leave behind when it is interrupted; forgotten again
// by keepOnInterrupt once it is complete or removed. At most a few at once; false when there
// is no room left for another.
bool removeOnInterrupt(const std::string& path);
void keepOnInterrupt(const std::string& path);

// For runIsolated: the process group a stop must end first, or 0 when none is running. When a
// stop arrived while a group ran, endIfInterrupted ends the tool once the group is reaped.
void startedGroup(std::int64_t group) noexcept;
// The group's leader is reaped: its number is no longer the group's to kill.
void reapedGroup() noexcept;
void endedGroup() noexcept;
bool interruptPending() noexcept;
void endIfInterrupted() noexcept;

// In a freshly started child: the tool's own handlers undone, so the module runs with the
// usual dispositions.
void restoreDefaultSignals() noexcept;

} // namespace qxhost::platform
