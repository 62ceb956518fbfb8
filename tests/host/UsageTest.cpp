// qxhost's usage texts against what its commands take: every command answers --help, every
// option its usage lists is taken (with a value exactly when the usage shows one), and an
// option its usage does not list is refused, so the texts and the parsers cannot drift apart.

#include "QxhostProcess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

namespace qxtest {
namespace {

struct ListedOption {
    std::string name;
    bool takesValue = false;
    bool alias = false; // a second name on the line, which the overview leaves out
};

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// The commands qxhost --help lists, from its lines "  qxhost NAME ...".
std::vector<std::string> listedCommands(const std::string& usage) {
    std::vector<std::string> names;
    for (const std::string& line : linesStartingWith(usage, "  qxhost ")) {
        std::istringstream words(line.substr(std::string("  qxhost ").size()));
        std::string name;
        words >> name;
        if (!name.starts_with("-")) {
            names.push_back(name);
        }
    }
    return names;
}

// The options of qxhost COMMAND --help, from its lines "  -o, --output FILE.wav   text": the
// names, then the value, if any, up to the gap before the text.
std::vector<ListedOption> listedOptions(const std::string& usage) {
    std::vector<ListedOption> options;
    for (const std::string& line : linesStartingWith(usage, "  -")) {
        std::string names = line.substr(2, line.find("  ", 2) - 2);
        const std::size_t lastComma = names.rfind(", ");
        const std::size_t lastName = lastComma == std::string::npos ? 0 : lastComma + 2;
        const std::size_t valueStart = names.find(' ', lastName);
        const bool takesValue = valueStart != std::string::npos;
        if (takesValue) {
            names.resize(valueStart);
        }
        std::size_t start = 0;
        for (std::size_t comma = names.find(", "); comma != std::string::npos;
             comma = names.find(", ", start)) {
            options.push_back({names.substr(start, comma - start), takesValue, start > 0});
            start = comma + 2;
        }
        options.push_back({names.substr(start), takesValue, start > 0});
    }
    return options;
}

TEST(QxhostUsage, EveryCommandAnswersHelpWithStatus0) {
    const Outcome tool = runQxhost({"--help"});
    ASSERT_EQ(tool.status, 0) << tool.output;
    const std::vector<std::string> commands = listedCommands(tool.output);
    for (const char* expected : {"info", "run", "render", "validate", "list-checks", "challenge"}) {
        EXPECT_NE(std::find(commands.begin(), commands.end(), expected), commands.end())
            << expected << " is not in\n"
            << tool.output;
    }
    for (const std::string& command : commands) {
        for (const char* help : {"--help", "-h"}) {
            const Outcome usage = runQxhost({command, help});
            EXPECT_EQ(usage.status, 0) << command << " " << help << "\n" << usage.output;
            EXPECT_TRUE(usage.output.starts_with("usage:\n  qxhost " + command))
                << command << " " << help << "\n"
                << usage.output;
        }
        // Asked for after other arguments, it is still the usage, and nothing is run.
        const Outcome late = runQxhost({command, nanfallModule(), "--help"});
        EXPECT_EQ(late.status, 0) << command << "\n" << late.output;
        EXPECT_TRUE(late.output.starts_with("usage:")) << command << "\n" << late.output;
    }
}

TEST(QxhostUsage, EveryListedOptionIsTakenWithAValueExactlyWhenTheUsageShowsOne) {
    const Outcome tool = runQxhost({"--help"});
    std::size_t optionCount = 0;
    for (const std::string& command : listedCommands(tool.output)) {
        const std::string usage = runQxhost({command, "--help"}).output;
        for (const ListedOption& option : listedOptions(usage)) {
            ++optionCount;
            const std::string shown = command + " " + option.name;
            // The overview names it too.
            EXPECT_TRUE(option.alias || contains(tool.output, option.name))
                << shown << " is not in --help";
            // Given alone: a command whose parser takes no such option says so; one that takes
            // a value says that it is missing.
            const Outcome alone = runQxhost({command, option.name});
            EXPECT_EQ(alone.status, 2) << shown << "\n" << alone.output;
            EXPECT_FALSE(contains(alone.output, "does not take")) << shown << "\n" << alone.output;
            EXPECT_EQ(contains(alone.output, option.name + " needs a value"), option.takesValue)
                << shown << "\n"
                << alone.output;
            if (option.takesValue) {
                // A value that looks like an option is still the option's value.
                const Outcome valued = runQxhost({command, option.name, "-1"});
                EXPECT_FALSE(contains(valued.output, "does not take")) << shown << " -1\n"
                                                                       << valued.output;
            }
        }
    }
    // The run, render, validate and challenge options at the least.
    EXPECT_GE(optionCount, 30U);
}

TEST(QxhostUsage, AnOptionTheUsageDoesNotListIsRefused) {
    const Outcome tool = runQxhost({"--help"});
    for (const std::string& command : listedCommands(tool.output)) {
        const Outcome unknown = runQxhost({command, nanfallModule(), "--no-such-option"});
        EXPECT_EQ(unknown.status, 2) << command << "\n" << unknown.output;
        EXPECT_TRUE(contains(unknown.output, "does not take \"--no-such-option\""))
            << command << "\n"
            << unknown.output;
    }
    // Another command's option is refused as well, before anything is run.
    const Outcome borrowed = runQxhost({"info", nanfallModule(), "--blocks", "3"});
    EXPECT_EQ(borrowed.status, 2) << borrowed.output;
    EXPECT_TRUE(contains(borrowed.output, "does not take \"--blocks\"")) << borrowed.output;
}

} // namespace
} // namespace qxtest
