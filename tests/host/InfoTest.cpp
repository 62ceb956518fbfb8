// qxhost info: the description as read from the module file, then the factory's build
// information; and the status of command lines the tool cannot follow.

#include "QxhostProcess.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace qxtest {
namespace {

TEST(QxhostInfo, ShowsTheDescriptionAndTheBuildInformation) {
    const Outcome info = runQxhost({"info", nanfallModule()});
    ASSERT_EQ(info.status, 0) << info.output;
    for (const char* expected : {"plugin \"QX Nanfall\"", "name      Nanfall",
                                 "category  Diagnostic", "help      StreamingState.htm",
                                 "from ELF section GMPXML", "values NaN=0, +inf=1, -inf=2, zero=3",
                                 "build: revision 30800, \"MS Compiler V1938 (Release)\""}) {
        EXPECT_NE(info.output.find(expected), std::string::npos) << expected << "\n" << info.output;
    }
    EXPECT_EQ(linesStartingWith(info.output, "        0 Mode         in  enum").size(), 1U)
        << info.output;
    EXPECT_EQ(linesStartingWith(info.output, "        1 Output       out audio").size(), 1U)
        << info.output;
    // Every byte of the document, as the module carries it.
    std::string line = "description: ";
    line += std::to_string(std::filesystem::file_size(QX_NANFALL_DESCRIPTION));
    line += " bytes from ELF section GMPXML";
    EXPECT_EQ(linesStartingWith(info.output, line).size(), 1U) << info.output;
}

TEST(QxhostInfo, NamesTheProjectVersion) {
    const std::string versionLine = std::string("qxhost ") + QX_PROJECT_VERSION + "\n";
    const Outcome version = runQxhost({"--version"});
    EXPECT_EQ(version.status, 0);
    // The version, then where the build came from.
    EXPECT_EQ(version.output.substr(0, versionLine.size()), versionLine) << version.output;
    const std::string origin = version.output.substr(versionLine.size());
    EXPECT_TRUE(origin.starts_with("built from commit ") || origin.starts_with("built outside"))
        << version.output;
    const Outcome info = runQxhost({"info", nanfallModule()});
    EXPECT_EQ(info.output.substr(0, versionLine.size()), versionLine) << info.output;
}

TEST(QxhostInfo, ReadsTheDescriptionWithoutRunningTheModule) {
    // This module ends any process that loads it: its description is still shown, before
    // the load that fails.
    const Outcome info = runQxhost({"info", fixture("abort_on_load")});
    EXPECT_NE(info.status, 0);
    EXPECT_NE(info.output.find("plugin \"QX Fixture\""), std::string::npos) << info.output;
    EXPECT_EQ(info.output.find("build:"), std::string::npos) << info.output;
}

// Row 5 of the hostile cases: info used to load the module in its own process, so that its
// load or its entry could crash, hang or end the tool. The build information now comes from
// an isolated child with a limit, and the description is shown whatever happens there.
TEST(QxhostInfo, SurvivesAModuleThatMisbehavesAtLoadOrInItsEntry) {
    struct Case {
        const char* fixture;
        const char* reason;
    };
    const Case cases[] = {
        {"abort_on_load", "the module's process crashed: signal 6"},
        {"crash_in_entry", "the module's process crashed: signal 11"},
        {"hang_on_load", "the module's process hung: no result within 1000 ms"},
        {"exit_on_load", "the module's process ended without a result: exit status 0"},
    };
    for (const Case& c : cases) {
        const auto start = std::chrono::steady_clock::now();
        const Outcome info = runQxhost({"info", fixture(c.fixture), "--timeout", "1"});
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10)) << c.fixture;
        EXPECT_EQ(info.status, 1) << c.fixture << "\n" << info.output;
        EXPECT_NE(info.output.find("plugin \"QX Fixture\""), std::string::npos) << info.output;
        EXPECT_NE(info.output.find(c.reason), std::string::npos) << c.fixture << "\n"
                                                                 << info.output;
        EXPECT_EQ(info.output.find("build:"), std::string::npos) << info.output;
    }
}

TEST(QxhostInfo, WithoutLoadingRunsNoModuleCodeAtAll) {
    const std::string mark = workFile("write_on_load.mark");
    std::remove(mark.c_str());
    ::setenv("QX_FIXTURE_MARK_FILE", mark.c_str(), 1);
    const Outcome described = runQxhost({"info", "--no-load", fixture("write_on_load")});
    const bool writtenWithoutLoad = std::ifstream(mark).good();
    const Outcome loaded = runQxhost({"info", fixture("write_on_load")});
    ::unsetenv("QX_FIXTURE_MARK_FILE");
    EXPECT_EQ(described.status, 0) << described.output;
    EXPECT_NE(described.output.find("plugin \"QX Fixture\""), std::string::npos)
        << described.output;
    EXPECT_EQ(described.output.find("build:"), std::string::npos) << described.output;
    EXPECT_FALSE(writtenWithoutLoad) << "--no-load ran the module's load";
    // Loaded, in the child: the fixture's load ran there, and the build is shown.
    EXPECT_EQ(loaded.status, 0) << loaded.output;
    EXPECT_NE(loaded.output.find("build: revision 1, \"fixture module\""), std::string::npos)
        << loaded.output;
    EXPECT_TRUE(std::ifstream(mark).good());
}

TEST(QxhostInfo, RefusesFilesWithoutADescription) {
    struct Case {
        std::string path;
        const char* reason;
    };
    const Case cases[] = {
        {QXHOST_PATH, "no section GMPXML"},
        {std::string(QX_FIXTURE_SOURCE_DIR) + "/Fixture.xml", "is not an ELF file"},
        {workFile("no-such-module.qxd"), "cannot open"},
    };
    for (const Case& c : cases) {
        const Outcome info = runQxhost({"info", c.path});
        EXPECT_EQ(info.status, 1) << c.path << "\n" << info.output;
        EXPECT_NE(info.output.find(c.reason), std::string::npos) << c.path << "\n" << info.output;
    }
}

TEST(QxhostCommandLine, RefusesWhatItDoesNotKnowWithStatus2) {
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {},
             {"play", nanfallModule()},
             {"info"},
             {"info", nanfallModule(), "--timeout", "0"},
             {"validate", nanfallModule(), "--timeout", "4294968"},
             {"run", nanfallModule(), "--block", "0"},
             {"validate", nanfallModule(), "--seed", "x"},
             {"list-checks", "extra"}}) {
        const Outcome outcome = runQxhost(args);
        EXPECT_EQ(outcome.status, 2) << outcome.output;
    }
    EXPECT_EQ(runQxhost({"--help"}).status, 0);
}

} // namespace
} // namespace qxtest
