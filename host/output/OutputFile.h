#pragma once
// A document the tool writes (a report, a plot, a rendering), its path looked at and opened
// before any of the work starts, so that a path that cannot take it is refused at once and no
// module runs for nothing. A regular file is replaced only by a complete document, in one step;
// a symbolic link to one keeps the link and replaces its file; a FIFO or a device is written
// through and never replaced; "-" (and /dev/stdout) is the standard output, and the tool's own
// report then goes to the standard error.

#include "platform/OutputPlace.h"

#include <string>

namespace qxhost {

class OutputFile {
public:
    // Throws HostError with the reason when no document can go to path.
    explicit OutputFile(std::string path);
    // A document not published by then leaves nothing behind, and the old file as it was.
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    OutputFile(OutputFile&&) = delete;
    OutputFile& operator=(OutputFile&&) = delete;

    const std::string& path() const { return path_; }
    // Whether something was there before, which a failed run leaves as it was.
    bool existed() const;
    bool toStandardOutput() const;

    // Throws UsageError when path is the same file as other (by identity, whatever the names),
    // which the document would destroy; what names other, e.g. "the module itself".
    void refuseSameFile(const std::string& other, const std::string& what) const;

    // A file of its own for a writer that opens the document by name, created now; commit
    // publishes what it holds.
    const std::string& workPath();
    void commit();
    // Writes the whole document and publishes it.
    void write(const std::string& text);

private:
    [[noreturn]] void fail(const std::string& reason);

    std::string path_;
    platform::OutputPlace place_;
    std::string work_;    // the file the document is written to first, when there is one
    int descriptor_ = -1; // the work file's, the device's or the standard output's
    bool published_ = false;
};

} // namespace qxhost
