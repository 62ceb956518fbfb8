// Where qxhost's documents go: a regular file is replaced only by a complete document, a
// symbolic link keeps pointing where it did, a FIFO or a device is written through and never
// replaced, "-" and /dev/stdout are the standard output, and no document may take the place of
// a module it reads. Every refusal comes before any module code runs.

#include "QxhostProcess.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>

namespace qxtest {
namespace {

namespace fs = std::filesystem;

// Reads until end of file, so on a FIFO it returns only when the writing side has closed. A path
// that cannot be opened gives an empty string.
std::string fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Gives only the file type bits, with the permission bits masked off, and 0 when the path cannot
// be examined. With followLink false the link itself is examined, so a symbolic link gives S_IFLNK
// instead of the type of what it points to.
mode_t kindOf(const std::string& path, bool followLink = true) {
    struct stat status {};
    const int got = followLink ? ::stat(path.c_str(), &status) : ::lstat(path.c_str(), &status);
    return got == 0 ? status.st_mode & S_IFMT : 0;
}

// Empties the directory first, because some tests count its entries and leftovers of an earlier
// run would change the count. Each test needs a name of its own, or it would delete another test's
// files.
std::string freshDirectory(const std::string& name) {
    const std::string directory = workFile("output-" + name);
    fs::remove_all(directory);
    fs::create_directories(directory);
    return directory;
}

// The tests that name a module as the output work on such a copy, so a tool that did overwrite it
// would not destroy the built module the other tests load.
std::string copyOf(const std::string& module, const std::string& directory,
                   const std::string& name) {
    const std::string copy = directory + "/" + name;
    fs::copy_file(module, copy, fs::copy_options::overwrite_existing);
    return copy;
}

// What the tool writes to its standard output alone.
std::string standardOutputOf(const std::vector<std::string>& args) {
    // After -c and its script, sh takes the next word as $0 and the rest as "$@", so the tool and
    // its arguments arrive without a second round of quoting. The inner redirection drops the
    // tool's standard error before the 2>&1 that runProgram adds could mix it into the output.
    std::vector<std::string> words = {"-c", "\"$0\" \"$@\" 2>/dev/null", QXHOST_PATH};
    words.insert(words.end(), args.begin(), args.end());
    return runProgram("/bin/sh", words).output;
}

TEST(QxhostOutputPlace, AFifoIsWrittenThroughAndStaysAFifo) {
    const std::string directory = freshDirectory("fifo");
    const std::string fifo = directory + "/report.fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Opening a FIFO for reading blocks until a writer opens it, so the reader needs a thread of
    // its own while the tool runs. A deferred task would not start before get() and the tool would
    // find no reader.
    auto read = std::async(std::launch::async, [&fifo] { return fileBytes(fifo); });
    const Outcome validate =
        runQxhost({"validate", fixture("good"), "--filter", "description", "--json", fifo});
    EXPECT_EQ(validate.status, 0) << validate.output;
    // The future is ready only when the reader has seen end of file, so this also shows that the
    // tool closed the FIFO.
    ASSERT_EQ(read.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_TRUE(read.get().starts_with("{\n  \"target\"")) << "the reader got no report";
    EXPECT_EQ(kindOf(fifo), S_IFIFO);
    // The FIFO is the one entry: no temporary file was left beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(directory), fs::directory_iterator()), 1);
}

TEST(QxhostOutputPlace, ALinkToARegularFileKeepsTheLinkAndReplacesItsFile) {
    const std::string directory = freshDirectory("link");
    const std::string real = directory + "/real.json";
    const std::string link = directory + "/link.json";
    { std::ofstream(real) << "the old report"; }
    // The link's text is relative and is resolved from the link's own directory. Reading the same
    // text back below shows that the link was not rewritten, for example to an absolute path.
    fs::create_symlink("real.json", link);
    const Outcome validate =
        runQxhost({"validate", fixture("good"), "--filter", "description", "--json", link});
    EXPECT_EQ(validate.status, 0) << validate.output;
    // This must look at the link itself: following it would report a regular file whether the link
    // survived or was replaced by the report.
    EXPECT_EQ(kindOf(link, false), S_IFLNK);
    EXPECT_EQ(fs::read_symlink(link), "real.json");
    EXPECT_TRUE(fileBytes(real).starts_with("{\n  \"target\"")) << fileBytes(real);
}

TEST(QxhostOutputPlace, DevicesAreWrittenThroughNeverReplaced) {
    const std::vector<std::vector<std::string>> commands = {
        {"validate", fixture("good"), "--filter", "description", "--json", "/dev/null"},
        {"render", fixture("good"), "--seconds", "0.01", "-o", "/dev/null"},
        {"challenge", fixture("good_effect"), "--stimulus", "zero", "--json", "/dev/null", "--plot",
         "/dev/zero"},
    };
    for (const auto& command : commands) {
        const Outcome outcome = runQxhost(command);
        EXPECT_EQ(outcome.status, 0) << command[0] << "\n" << outcome.output;
        // Examined without following links, so a regular file or a link put in the device's place
        // would show as another type.
        EXPECT_EQ(kindOf("/dev/null", false), S_IFCHR);
        EXPECT_EQ(kindOf("/dev/zero", false), S_IFCHR);
    }
    // A device that refuses the bytes is a failure with the device's reason.
    const Outcome full =
        runQxhost({"validate", fixture("good"), "--filter", "description", "--json", "/dev/full"});
    // Writing to /dev/full fails with ENOSPC, which gives the reason text expected below.
    EXPECT_EQ(full.status, 1) << full.output;
    EXPECT_NE(full.output.find("cannot write /dev/full: No space left on device"),
              std::string::npos)
        << full.output;
    EXPECT_EQ(kindOf("/dev/full", false), S_IFCHR);
}

TEST(QxhostOutputPlace, StandardOutputTakesTheDocumentAlone) {
    for (const char* name : {"-", "/dev/stdout"}) {
        // The beginning and the end are both checked, since a progress line or a summary on
        // standard output could come before or after the document.
        const std::string json = standardOutputOf(
            {"validate", fixture("good"), "--filter", "description", "--json", name});
        EXPECT_TRUE(json.starts_with("{\n  \"target\"")) << name << "\n" << json;
        EXPECT_TRUE(json.ends_with("}\n")) << name << "\n" << json;
        const std::string wav =
            standardOutputOf({"render", fixture("good"), "--seconds", "0.01", "-o", name});
        EXPECT_TRUE(wav.starts_with("RIFF")) << name;
    }
}

// Each is refused before anything runs: with a module that hangs at load, a refusal after the
// run would take the checks' limits first.
TEST(QxhostOutputPlace, APlaceNoDocumentCanTakeIsRefusedBeforeTheRun) {
    const std::string directory = freshDirectory("refused");
    const std::string fifo = directory + "/nobody-reads.fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // The link's target is never created, so the link exists while the file it names does not.
    fs::create_symlink("nothing-here", directory + "/dangling");
    struct Case {
        std::string path;
        const char* reason;
    };
    const Case cases[] = {
        {fifo, "it is a FIFO that no process reads"},
        {directory, "is a directory; name a file in it"},
        {directory + "/dangling", "is a symbolic link to a file that does not exist"},
        {directory + "/no-such-directory/report.json", "No such file or directory"},
    };
    // Four places with three commands each make twelve runs, and each has to fail with the reason
    // that belongs to the place, whichever command and option named it.
    for (const Case& c : cases) {
        const std::vector<std::vector<std::string>> commands = {
            {"validate", fixture("hang_on_load"), "--json", c.path},
            {"render", fixture("hang_on_load"), "--seconds", "1", "-o", c.path},
            {"challenge", fixture("good_effect"), "--stimulus", "zero", "--plot", c.path},
        };
        for (const auto& command : commands) {
            const auto start = std::chrono::steady_clock::now();
            const Outcome outcome = runQxhost(command);
            // This bound tells a refusal before the load from one after it for validate and
            // render, whose module hangs at load. The challenge command uses a module that does
            // not hang, so there the time alone shows little.
            EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
            EXPECT_EQ(outcome.status, 1) << command[0] << " " << c.path << "\n" << outcome.output;
            EXPECT_NE(outcome.output.find(c.reason), std::string::npos)
                << command[0] << " " << c.path << "\n"
                << outcome.output;
            EXPECT_EQ(outcome.output.find("PASS"), std::string::npos) << outcome.output;
        }
    }
    // The refusals have neither removed the FIFO nor put a file in its place.
    EXPECT_EQ(kindOf(fifo), S_IFIFO);
}

TEST(QxhostOutputPlace, NoDocumentMayTakeThePlaceOfAModuleItReads) {
    const std::string directory = freshDirectory("modules");
    const std::string effect = copyOf(fixture("good_effect"), directory, "effect.qxd");
    const std::string source = copyOf(nanfallModule(), directory, "source.qxd");
    // The bytes are kept from before the first run, as all the cases share the same two copies.
    const std::string before = fileBytes(effect);
    const std::string sourceBefore = fileBytes(source);
    struct Case {
        std::vector<std::string> args;
        const char* reason;
    };
    // The expected reason names the role in which the command reads the file: the module itself,
    // the --source module or the --input file. The path with "/./" is a different text for the
    // same file, so comparing the path texts alone would miss it.
    const Case cases[] = {
        {{"validate", effect, "--json", effect}, "is the module itself"},
        {{"validate", effect, "--json", directory + "/./effect.qxd"}, "is the module itself"},
        {{"challenge", effect, "--json", effect}, "is the module itself"},
        {{"challenge", effect, "--plot", effect}, "is the module itself"},
        {{"challenge", effect, "--source", source, "--json", source}, "is the --source module"},
        {{"render", effect, "--seconds", "0.01", "--input", source, "-o", source},
         "is the --input file"},
    };
    for (const Case& c : cases) {
        const Outcome outcome = runQxhost(c.args);
        // Naming an input as the output ends with status 2, while a place that cannot be written
        // ends with 1 in the tests above.
        EXPECT_EQ(outcome.status, 2) << c.args[0] << "\n" << outcome.output;
        EXPECT_NE(outcome.output.find(c.reason), std::string::npos) << outcome.output;
    }
    EXPECT_EQ(fileBytes(effect), before);
    EXPECT_EQ(fileBytes(source), sourceBefore);
    // Only the two copies are there, so no run left a temporary file behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(directory), fs::directory_iterator()), 2);
}

} // namespace
} // namespace qxtest
