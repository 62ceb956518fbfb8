#pragma once
// Everything the host does differently on each operating system. One implementation file per
// platform provides these functions; the rest of the tool is written against this header.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qxhost::platform {

// A loaded module; null when loading failed.
struct ModuleHandle;

// Loads the module file, running its load-time initialisation, with every symbol bound at once.
// On failure returns null and says why in error.
ModuleHandle* loadModule(const std::string& path, std::string& error);
// The address of an exported function, or null.
void* findSymbol(ModuleHandle* module, const char* name);
// Unloads the module, running its teardown. Accepts null.
void unloadModule(ModuleHandle* module);

// The module's description document, read from its file without loading it (and so without
// running any of its code). On failure returns nothing and says why in error. where names the
// place it was read from, for messages.
struct DescriptionBytes {
    std::vector<std::uint8_t> bytes;
    std::string where;
};
std::optional<DescriptionBytes> readDescription(const std::string& modulePath, std::string& error);

// True when both paths name one existing file (the same file by identity, not by name).
bool sameFile(const std::string& first, const std::string& second);
// Renames from over to, in one step; false with the reason (the system's words) in error.
bool replaceFile(const std::string& from, const std::string& to, std::string& error);
// The number of the tool's own process: in an isolated child, that of the tool that started it.
std::uint64_t toolProcessId() noexcept;

// Nothing when path names a regular file; otherwise why it cannot be wanted ("a WAV file"),
// found without opening it, so that a FIFO or a device never blocks the tool.
std::optional<std::string> notARegularFile(const std::string& path, const std::string& wanted);
// Nothing when path names a regular file; otherwise why it cannot be a module file (a FIFO, a
// device or a directory is refused before anything opens it for reading).
std::optional<std::string> notAModuleFile(const std::string& path);

#ifndef _WIN32
// The whole module file, refused when it is not a regular file.
std::optional<std::vector<std::uint8_t>> readModuleFile(const std::string& path,
                                                        std::string& error);
// The description document in a module file's bytes, as readDescription finds it; path is for
// messages.
std::optional<DescriptionBytes> descriptionInFile(std::span<const std::uint8_t> file,
                                                  const std::string& path, std::string& error);
#endif

// Runs body apart from the tool, in a child process, so that a crash or hang in it cannot take
// the tool down, and hands back the text that body returned. The verdict comes from the tool's
// own clock and the child's exit, whatever the child does with its descriptors or handles: at
// the limit, or as soon as the child has ended, the child and every process it started are
// killed and reaped (a process group on Linux, a job object on Windows). The body's text comes
// back framed on a channel of its own and counts only when that channel holds exactly the one
// frame; whatever the child writes to its standard output or error is kept as strayOutput.
// Where an isolated body is, as it tells the tool, so that a limit that passes can say where.
enum class IsolatedStage { Working, LoadingModule };

struct IsolatedOutcome {
    enum class Ending {
        Returned,    // body returned and its text came back intact
        Crashed,     // a signal or an exception ended the child
        TimedOut,    // the limit passed first
        ExitedEarly, // the child exited before it handed back a result
        Garbled,     // the child exited, but its result channel held something else
    };
    Ending ending = Ending::Returned;
    std::string payload;     // what body returned, when it returned
    std::string detail;      // how it ended otherwise, e.g. the signal's name
    std::string strayOutput; // what the child wrote to its standard output and error (the start)
    // A process the child started got out of its reach (another process group or session),
    // which no correct module does: it was ended, and the run cannot be trusted.
    bool escaped = false;
    // Where the body said it was when it ended (Working where the platform cannot tell).
    IsolatedStage stage = IsolatedStage::Working;
    // The case the body last noted (noteIsolatedCase), when it did not return: what it was
    // doing when it crashed or hung.
    std::string caseNote = {};
};
// A command may choose its next isolated calls by how earlier ones ended (their ending, stage
// and escaped), never by what they answered: where the child is a new run of the tool, it is
// told only those of the calls before its own, and must make the same calls to reach its own.
// With a stall limit, the body also ends as TimedOut when it has not noted progress for that
// long (where the platform can tell; elsewhere only the limit counts): long work that moves on
// is not cut, a hang anywhere in it is found without waiting out the whole limit.
IsolatedOutcome runIsolated(const std::function<std::string()>& body,
                            std::chrono::milliseconds limit,
                            std::chrono::milliseconds stallLimit = std::chrono::milliseconds{0});
// A text the tool hands to the isolated calls it makes from now on, which each body finds with
// handedToIsolatedCall. On Linux the child holds a copy of the tool's memory; on Windows, where
// it is a new run of the tool that cannot know what the tool learned, the text goes in its
// environment. In an isolated child, handing does nothing.
void handToIsolatedCalls(const std::string& text);
std::string handedToIsolatedCall();
// Tells the tool that an isolated body moved on; in the tool itself, nothing.
void noteIsolatedProgress() noexcept;

// Tells the tool where an isolated body is; in the tool itself, nothing.
void noteIsolatedStage(IsolatedStage stage) noexcept;
// Tells the tool which case an isolated body is working on, in the body's words (at most
// kIsolatedNoteCapacity bytes are kept; empty: none), so that a crash or a hang, which leaves no
// result, can still be told with it. Allocates nothing; in the tool itself, nothing.
inline constexpr std::size_t kIsolatedNoteCapacity = 1024;
void noteIsolatedCase(std::string_view note) noexcept;
// From now on, every module load in an isolated child fails at once, with reason: the tool saw
// a load hang, and another would hang the same way. Where stages cannot be told, never called.
void refuseModuleLoads(const std::string& reason);
// The reason a load was refused in this process, or empty when none was.
std::string refusedLoad();

// Memory pages with a no-access page right before and right after them, so that a write just
// outside the usable pages faults.
struct GuardedPages {
    std::byte* usable = nullptr;
    std::size_t usableBytes = 0; // a whole number of pages
    void* base = nullptr;        // the whole mapping, guards included
    std::size_t totalBytes = 0;
};
// Usable pages holding at least minBytes; throws std::bad_alloc when none can be had.
GuardedPages allocateGuardedPages(std::size_t minBytes);
void freeGuardedPages(const GuardedPages& pages) noexcept;
// Makes the usable pages no-access as well, so that any later touch faults.
void lockGuardedPages(const GuardedPages& pages) noexcept;

// Counting of heap allocations, on every thread, while counting is on. Both calls allocate
// nothing themselves.
void startCountingAllocations() noexcept;
// Stops counting and returns the number of allocations made since the start.
std::uint64_t stopCountingAllocations() noexcept;
// False where allocations cannot be seen; the check that needs them is then skipped.
bool canCountAllocations() noexcept;

// Guarding of the heap blocks allocated on the calling thread while guarding is on: each sits
// right against a no-access page, after it (againstStart false) or before it, so that an access
// past the block's end (or before its start) faults. False where blocks cannot be placed; the
// check that needs them is then skipped. A block taken without asking for zeros (malloc,
// realloc's growth, the aligned allocations; not calloc) holds freshFill, a 32-bit pattern
// repeated in memory order from its start, so that what the module reads before writing it
// shows; 0 leaves the zeros of fresh pages.
bool canGuardAllocations() noexcept;
void startGuardingAllocations(bool againstStart, std::uint32_t freshFill) noexcept;
void stopGuardingAllocations() noexcept;
// Describes a fault in or around a guarded block (which block, which byte); empty otherwise.
std::string describeGuardedFault(std::uintptr_t address);

// The tool's command line, its own name first, each word in UTF-8.
std::vector<std::string> commandLineWords(int argc, char** argv);

// Watching for the calls a real-time thread must not make (locks and waits, sleeping, file and
// socket I/O, starting threads or processes) that a loaded module makes while watching is on.
// Both calls allocate nothing themselves.
struct WatchedCalls {
    std::uint64_t count = 0;
    const char* first = nullptr; // the name of the first function called, when there was one
};
void startWatchingCalls() noexcept;
WatchedCalls stopWatchingCalls() noexcept;
// Marks a call the plugin makes into the host, on the calling thread: what the tool does inside
// it (its own locks, I/O through a library of its own) is not the plugin's, and the watch does
// not count it. Nested scopes count once.
class HostCallScope {
public:
    HostCallScope() noexcept;
    ~HostCallScope();
    HostCallScope(const HostCallScope&) = delete;
    HostCallScope& operator=(const HostCallScope&) = delete;
    HostCallScope(HostCallScope&&) = delete;
    HostCallScope& operator=(HostCallScope&&) = delete;
};

// The path of the running tool's own executable, or empty when it cannot be found.
std::string executablePath();

// A memory access that faulted: the address, and whether it was a read or a write where the
// processor tells.
struct MemoryFault {
    enum class Access { Read, Write, Unknown };
    std::uintptr_t address = 0;
    Access access = Access::Unknown;
};
// Calls function(context) on this thread. When it faults on a memory access, the call ends
// there and the fault is handed back instead of ending the process; whatever function was in
// the middle of is left half done. Where faults cannot be caught, function is simply called.
std::optional<MemoryFault> callCatchingFaults(void (*function)(void*), void* context);

// An identifier of the calling thread, comparable with ==.
std::uint64_t currentThreadId() noexcept;

} // namespace qxhost::platform
