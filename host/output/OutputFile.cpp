/*
 * Takes a document to its destination by one of two routes. A new or regular file is written to a
 * work file beside it and renamed over it on commit; a device, FIFO or the standard output is
 * written through a descriptor opened at construction. A writer can fill the file named by
 * workPath() and then call commit(), or write() does both in one call. Until published_ is set,
 * the destructor treats the work file as rubbish to remove. In an isolated child the object only
 * works out names and opens nothing.
 */
#include "output/OutputFile.h"

#include "HostError.h"
#include "platform/Interrupts.h"
#include "platform/Platform.h"

#include <filesystem>

namespace qxhost {

namespace {

// Beside the file it replaces, so that the rename is one step, hidden, and named for the tool's
// process, which an isolated child knows too.
std::string besidePath(const std::string& file) {
    const std::filesystem::path target(file);
    std::string name = ".";
    name += target.filename().string();
    name += ".partial-";
    name += std::to_string(platform::toolProcessId());
    std::filesystem::path work = target;
    // For "/out/a.wav" and process 42 this gives "/out/.a.wav.partial-42".
    work.replace_filename(name);
    return work.string();
}

// For a document written through: the system's place for temporary files.
std::string temporaryPath(const std::string& file) {
    std::error_code failed;
    const std::filesystem::path directory = std::filesystem::temp_directory_path(failed);
    return (directory / ("qxhost-" + std::to_string(platform::toolProcessId()) + "-" +
                         std::filesystem::path(file).filename().string() + ".partial"))
        .string();
}

bool replaced(platform::OutputPlace::Kind kind) {
    return kind == platform::OutputPlace::Kind::NewFile ||
           kind == platform::OutputPlace::Kind::RegularFile;
}

} // namespace

OutputFile::OutputFile(std::string path) : path_(std::move(path)) {
    std::string error;
    const auto place = platform::outputPlace(path_, error);
    if (!place) {
        throw HostError(error);
    }
    place_ = *place;
    // Named before the child returns below, so that a child's workPath() gives the same name as
    // the tool's.
    if (replaced(place_.kind)) {
        work_ = besidePath(place_.file);
    }
    if (platform::inIsolatedChild()) {
        return; // the tool itself holds the files; a child only writes where it is told
    }
    switch (place_.kind) {
    case platform::OutputPlace::Kind::NewFile:
    case platform::OutputPlace::Kind::RegularFile:
        descriptor_ = platform::openForWriting(work_, true, error);
        if (descriptor_ < 0) {
            work_.clear();
            fail(error);
        }
        // Registered only once the file has been opened, so a failed opening leaves no
        // registration behind.
        platform::removeOnInterrupt(work_);
        break;
    case platform::OutputPlace::Kind::WriteThrough:
        descriptor_ = platform::openForWriting(path_, false, error);
        break;
    case platform::OutputPlace::Kind::StandardOutput:
        descriptor_ = platform::takeStandardOutput(error);
        break;
    }
    if (descriptor_ < 0) {
        fail(error);
    }
}

OutputFile::~OutputFile() {
    // An error on closing is dropped: a document still open here was never published.
    std::string ignored;
    if (descriptor_ >= 0) {
        platform::closeDescriptor(descriptor_, ignored);
    }
    // The child leaves the file alone, because it belongs to the tool. Removal comes before the
    // registration is dropped, so an interrupt between the two still finds the file registered.
    if (!published_ && !work_.empty() && !platform::inIsolatedChild()) {
        platform::removeFile(work_);
        platform::keepOnInterrupt(work_);
    }
}

bool OutputFile::existed() const {
    return place_.kind != platform::OutputPlace::Kind::NewFile;
}

bool OutputFile::toStandardOutput() const {
    return place_.kind == platform::OutputPlace::Kind::StandardOutput;
}

void OutputFile::refuseSameFile(const std::string& other, const std::string& what) const {
    if (platform::sameFile(path_, other)) {
        throw UsageError("the output file " + path_ + " is " + what + "; name another file");
    }
}

const std::string& OutputFile::workPath() {
    // For a file that is to be replaced, the constructor has already set the name. Otherwise the
    // first call makes a temporary file and later calls return the same one.
    if (work_.empty()) {
        work_ = temporaryPath(place_.file);
        if (!platform::inIsolatedChild()) {
            std::string error;
            const int created = platform::openForWriting(work_, true, error);
            // Closed at once, since the writer opens the file by its name.
            if (created < 0 || !platform::closeDescriptor(created, error)) {
                work_.clear();
                fail("cannot create a temporary file: " + error);
            }
            platform::removeOnInterrupt(work_);
        }
    }
    return work_;
}

void OutputFile::commit() {
    std::string error;
    const int descriptor = descriptor_;
    // Given up before anything can fail, so that the destructor does not close the same descriptor
    // again.
    descriptor_ = -1;
    if (replaced(place_.kind)) {
        // Closing can report a write that failed late, so it comes before the rename; on failure
        // the old file is still untouched and the destructor removes the work file.
        if (!platform::closeDescriptor(descriptor, error)) {
            fail(error);
        }
        // Goes to place_.file, not path_, so that a symbolic link stays and the file behind it is
        // replaced.
        if (!platform::replaceFile(work_, place_.file, error)) {
            fail(error);
        }
    } else {
        // An empty work_ means that write() has already sent the text through the descriptor. The
        // descriptor is closed even when the copy failed, which is why the two results are judged
        // together afterwards.
        const bool copied = work_.empty() || platform::copyFileTo(work_, descriptor, error);
        const bool closed = platform::closeDescriptor(descriptor, error);
        if (!copied || !closed) {
            fail(error);
        }
        if (!work_.empty()) {
            platform::removeFile(work_);
        }
    }
    published_ = true;
    if (!work_.empty()) {
        platform::keepOnInterrupt(work_);
    }
}

void OutputFile::write(const std::string& text) {
    std::string error;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    // For a file to be replaced, the descriptor is the work file's, and the commit below renames
    // it.
    if (!platform::writeAll(descriptor_, {bytes, text.size()}, error)) {
        fail(error);
    }
    // An earlier workPath() call may have made a temporary file. Were work_ left set, commit()
    // would copy that file's content out after the text.
    if (!work_.empty() && !replaced(place_.kind)) {
        // Written straight to where it goes; there is nothing to copy.
        platform::removeFile(work_);
        platform::keepOnInterrupt(work_);
        work_.clear();
    }
    commit();
}

void OutputFile::fail(const std::string& reason) {
    throw HostError("cannot write " + path_ + ": " + reason);
}

} // namespace qxhost
