// qxhost validate: passes modules that keep the contract and fails each broken fixture on
// exactly the check for the rule it breaks.

#include "QxhostProcess.h"

#include <gtest/gtest.h>

#include <set>
#include <sstream>

namespace qxtest {
namespace {

// The check names on the lines that start with verdict ("PASS", "FAIL", ...).
std::set<std::string> checksWith(const std::string& output, const std::string& verdict) {
    std::set<std::string> names;
    for (const std::string& line : linesStartingWith(output, verdict + "  ")) {
        std::istringstream words(line.substr(verdict.size()));
        std::string name;
        words >> name;
        names.insert(name);
    }
    return names;
}

std::set<std::string> listedChecks() {
    const Outcome list = runQxhost({"list-checks"});
    EXPECT_EQ(list.status, 0) << list.output;
    std::set<std::string> names;
    std::istringstream lines(list.output);
    for (std::string line; std::getline(lines, line);) {
        names.insert(line.substr(0, line.find(' ')));
    }
    return names;
}

void expectAllPass(const std::string& module) {
    const Outcome validate = runQxhost({"validate", module});
    EXPECT_EQ(validate.status, 0) << validate.output;
    EXPECT_TRUE(checksWith(validate.output, "FAIL").empty()) << validate.output;
    EXPECT_TRUE(checksWith(validate.output, "SKIP").empty()) << validate.output;
    std::set<std::string> ran = checksWith(validate.output, "PASS");
    ran.merge(checksWith(validate.output, "NOTE"));
    EXPECT_EQ(ran, listedChecks()) << validate.output;
    const std::string summary = std::to_string(listedChecks().size()) + " passed, 0 failed\n";
    EXPECT_TRUE(validate.output.ends_with(summary)) << validate.output;
}

TEST(QxhostValidate, PassesTheDiagnosticModule) {
    expectAllPass(nanfallModule());
}

TEST(QxhostValidate, PassesTheUnbrokenFixture) {
    expectAllPass(fixture("good"));
}

struct BrokenCase {
    const char* fixture;
    const char* check;
    const char* reason;
};

class QxhostValidateBroken : public ::testing::TestWithParam<BrokenCase> {};

TEST_P(QxhostValidateBroken, FailsExactlyTheMatchingCheck) {
    const BrokenCase& c = GetParam();
    const Outcome validate = runQxhost({"validate", fixture(c.fixture)});
    EXPECT_EQ(validate.status, 1) << validate.output;
    EXPECT_EQ(checksWith(validate.output, "FAIL"), std::set<std::string>{c.check})
        << validate.output;
    const auto failLine = linesStartingWith(validate.output, std::string("FAIL  ") + c.check);
    ASSERT_EQ(failLine.size(), 1U) << validate.output;
    EXPECT_NE(failLine[0].find(c.reason), std::string::npos) << failLine[0];
    const std::string summary = std::to_string(listedChecks().size() - 1) + " passed, 1 failed\n";
    EXPECT_TRUE(validate.output.ends_with(summary)) << validate.output;
}

INSTANTIATE_TEST_SUITE_P(
    EveryBrokenRule, QxhostValidateBroken,
    ::testing::Values(
        BrokenCase{"write_past_block", "process-bounds", ""},
        BrokenCase{"write_before_block", "process-bounds", "sample -1 written"},
        BrokenCase{"allocate_in_process", "process-alloc", "heap allocation"},
        BrokenCase{"answer_com_identity", "plugin-identity", "the COM identity"},
        BrokenCase{"release_host_twice", "plugin-lifetime", "released the host services 2 times"},
        BrokenCase{"extra_pin", "pins", "pin 2 (Missing)"},
        BrokenCase{"call_host_from_thread", "host-calls", "requestSleep() [on another thread]"}),
    [](const auto& param) { return std::string(param.param.fixture); });

// Seen through the canary around the block rather than a fault: with buffers that leave room
// after the block, the stray sample is named.
TEST(QxhostValidate, NamesTheSampleWrittenPastTheBlock) {
    bool named = false;
    for (const char* seed : {"1", "2", "3", "4", "5", "6", "7", "8"}) {
        const Outcome validate = runQxhost({"validate", fixture("write_past_block"), "--filter",
                                            "process-bounds", "--seed", seed});
        EXPECT_EQ(validate.status, 1) << validate.output;
        named = named || validate.output.find("written, outside the block") != std::string::npos;
    }
    EXPECT_TRUE(named) << "no seed showed the stray write by name";
}

TEST(QxhostValidate, AHangIsThatChecksFailure) {
    const Outcome validate = runQxhost(
        {"validate", fixture("hang_in_process"), "--filter", "process-bounds", "--timeout", "1"});
    EXPECT_EQ(validate.status, 1) << validate.output;
    EXPECT_EQ(linesStartingWith(validate.output, "FAIL  process-bounds    hung").size(), 1U)
        << validate.output;
    EXPECT_TRUE(validate.output.ends_with("0 passed, 1 failed\n")) << validate.output;
}

TEST(QxhostValidate, ACrashIsThatChecksFailureAndTheDescriptionNeedsNoLoading) {
    const Outcome validate = runQxhost({"validate", fixture("abort_on_load")});
    EXPECT_EQ(validate.status, 1) << validate.output;
    EXPECT_EQ(checksWith(validate.output, "PASS"), std::set<std::string>{"description"})
        << validate.output;
    EXPECT_EQ(
        linesStartingWith(validate.output, "FAIL  export            crashed: signal 6").size(), 1U)
        << validate.output;
}

TEST(QxhostValidate, NonFiniteOutputIsANoteUnlessStrict) {
    const Outcome lenient = runQxhost({"validate", nanfallModule(), "--filter", "output-finite"});
    EXPECT_EQ(lenient.status, 0) << lenient.output;
    EXPECT_EQ(checksWith(lenient.output, "NOTE"), std::set<std::string>{"output-finite"})
        << lenient.output;
    EXPECT_NE(lenient.output.find("0x7FC00000 quiet NaN"), std::string::npos) << lenient.output;
    const Outcome strict =
        runQxhost({"validate", nanfallModule(), "--filter", "output-finite", "--strict-finite"});
    EXPECT_EQ(strict.status, 1) << strict.output;
    EXPECT_EQ(checksWith(strict.output, "FAIL"), std::set<std::string>{"output-finite"})
        << strict.output;
}

TEST(QxhostValidate, FilterOnlyFailedAndSeedShapeTheReport) {
    const Outcome filtered = runQxhost({"validate", nanfallModule(), "--filter", "identity"});
    EXPECT_EQ(checksWith(filtered.output, "PASS"),
              (std::set<std::string>{"factory-identity", "plugin-identity"}))
        << filtered.output;
    EXPECT_TRUE(filtered.output.ends_with("2 passed, 0 failed\n")) << filtered.output;

    const Outcome quiet = runQxhost({"validate", fixture("extra_pin"), "--only-failed"});
    EXPECT_TRUE(checksWith(quiet.output, "PASS").empty()) << quiet.output;
    EXPECT_EQ(checksWith(quiet.output, "FAIL"), std::set<std::string>{"pins"}) << quiet.output;

    const std::vector<std::string> seeded = {
        "validate", fixture("allocate_in_process"), "--filter", "process-alloc", "--seed", "42"};
    const Outcome first = runQxhost(seeded);
    EXPECT_NE(first.output.find("seed 42"), std::string::npos) << first.output;
    EXPECT_EQ(first.output, runQxhost(seeded).output);

    EXPECT_EQ(runQxhost({"validate", nanfallModule(), "--filter", "no-such-check"}).status, 2);
}

TEST(QxhostValidate, TraceShowsTheHostCalls) {
    const Outcome traced =
        runQxhost({"validate", nanfallModule(), "--filter", "host-calls", "--trace"});
    EXPECT_EQ(traced.status, 0) << traced.output;
    EXPECT_NE(traced.output.find("-> host.fillSleepCountdown(&countdown)"), std::string::npos)
        << traced.output.substr(0, 2000);
}

} // namespace
} // namespace qxtest
