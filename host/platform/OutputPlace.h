#pragma once
// Where a document the tool writes ends up, as its path names it, and the few descriptor
// operations that writing it takes. A regular file is replaced in one step by a file written
// beside it; a path that is not a regular file (a FIFO, a device, NUL on Windows) is written
// through and never replaced; "-" and /dev/stdout are the tool's standard output.

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace qxhost::platform {

struct OutputPlace {
    enum class Kind {
        NewFile,        // nothing there yet: created beside, then renamed into place
        RegularFile,    // replaced the same way; file is where a symbolic link leads
        WriteThrough,   // not a regular file: opened and written, never replaced
        StandardOutput, // the tool's own standard output
    };
    Kind kind = Kind::NewFile;
    std::string file; // the file that is created or replaced, or the path itself
};

// Where path leads; nothing, with the reason in error, when no document can go there (a
// directory, a socket, a symbolic link to nothing).
std::optional<OutputPlace> outputPlace(const std::string& path, std::string& error);

// A descriptor open for writing: path created or emptied (never through a final symbolic
// link) when create is set, else opened as it is; a FIFO nobody reads is refused, not waited
// on. -1 with the reason in error.
int openForWriting(const std::string& path, bool create, std::string& error);
// Writes every byte; false with the reason in error.
bool writeAll(int descriptor, std::span<const std::uint8_t> bytes, std::string& error);
// Closes the descriptor; false with the reason in error (where a late write failure shows).
bool closeDescriptor(int descriptor, std::string& error);
// A descriptor of the standard output as it is now; the standard output itself then goes to
// the standard error, so that the tool's own report does not mix with the document.
int takeStandardOutput(std::string& error);
// Copies the whole file at path to the descriptor; false with the reason in error.
bool copyFileTo(const std::string& path, int descriptor, std::string& error);
// Removes a file, quietly when it is not there.
void removeFile(const std::string& path);
// True in a process started to run one isolated body; such a process writes no documents.
bool inIsolatedChild() noexcept;

} // namespace qxhost::platform
