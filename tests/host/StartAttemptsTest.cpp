// The retry rule for starting a check's process: a momentary failure is tried again, a lasting
// one is reported at once, and the check's time limit bounds the pauses.

#include "platform/StartAttempts.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ostream>
#include <vector>

namespace {

using namespace std::chrono_literals;
using qxhost::platform::kStartAttempts;
using qxhost::platform::startWithRetries;

// Results a try can give. Only kMomentary satisfies the predicate handed to startWithRetries, so
// both kStarted and kLasting must end the loop at once.
constexpr int kStarted = 0;
constexpr int kMomentary = 1359;
constexpr int kLasting = 2;

struct Scenario {
    const char* name;
    std::vector<int> results; // what each try returns, in order
    std::chrono::milliseconds timeLeft;
    int expectedResult;
    int expectedTries;
};

void PrintTo(const Scenario& scenario, std::ostream* out) {
    *out << scenario.name;
}

class StartAttemptsTest : public testing::TestWithParam<Scenario> {};

TEST_P(StartAttemptsTest, TriesAgainOnlyWhatMayPass) {
    const Scenario& scenario = GetParam();
    int tries = 0;
    std::vector<std::chrono::milliseconds> pauses;
    // Pauses are recorded, not slept, so the suite does not wait for them; only the deadline uses
    // the real clock. Reading results with at() makes a try too many throw instead of reading past
    // the end of the list.
    const int result =
        startWithRetries([&] { return scenario.results.at(static_cast<std::size_t>(tries++)); },
                         [](int error) { return error == kMomentary; },
                         [&](std::chrono::milliseconds length) { pauses.push_back(length); },
                         std::chrono::steady_clock::now() + scenario.timeLeft);
    EXPECT_EQ(result, scenario.expectedResult);
    EXPECT_EQ(tries, scenario.expectedTries);
    // Pauses lie only between tries, so three tries give two pauses and a single try gives none.
    // No pause may follow the last failure.
    ASSERT_EQ(pauses.size(), static_cast<std::size_t>(tries - 1));
    // Each pause must be twice the one before; the length of the first is left open.
    for (std::size_t i = 1; i < pauses.size(); ++i) {
        EXPECT_EQ(pauses[i], pauses[i - 1] * 2) << "pause " << i;
    }
}

// Each list holds just as many results as tries are expected. In the last scenario 1 ms is too
// little for even the first pause, so the momentary error is returned after one try.
std::vector<Scenario> scenarios() {
    return {
        {"StartsAtOnce", {kStarted}, 10s, kStarted, 1},
        {"StartsAfterMomentaryFailures", {kMomentary, kMomentary, kStarted}, 10s, kStarted, 3},
        {"LastingFailureIsNotRetried", {kLasting}, 10s, kLasting, 1},
        {"MomentaryThenLasting", {kMomentary, kLasting}, 10s, kLasting, 2},
        {"GivesUpAfterTheLastAttempt", std::vector<int>(kStartAttempts, kMomentary), 10s,
         kMomentary, kStartAttempts},
        {"NoPausePastTheTimeLimit", {kMomentary}, 1ms, kMomentary, 1},
    };
}

INSTANTIATE_TEST_SUITE_P(Scenarios, StartAttemptsTest, testing::ValuesIn(scenarios()),
                         [](const testing::TestParamInfo<Scenario>& tested) {
                             return std::string(tested.param.name);
                         });

} // namespace
