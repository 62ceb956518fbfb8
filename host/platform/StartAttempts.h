#pragma once
// Starting a check's process can fail for a reason of the moment: a machine short of resources,
// or wine, which now and then fails a start among many at once. Such a failure says nothing
// about the module, so the start is tried again a few times before the check reports it.

#include <chrono>
#include <thread>

namespace qxhost::platform {

inline constexpr int kStartAttempts = 6;
// The pause after the first failed try; it doubles after each further one.
inline constexpr std::chrono::milliseconds kFirstStartPause{50};

// Calls `attempt` (returning 0 once started, else the reason it failed) until it starts, fails
// for a reason `isMomentary` does not accept, or has been tried kStartAttempts times. No pause
// runs past `deadline`: the check's own time limit. Returns the last try's result.
template <class Attempt, class IsMomentary, class Pause>
auto startWithRetries(Attempt&& attempt, IsMomentary&& isMomentary, Pause&& pause,
                      std::chrono::steady_clock::time_point deadline) {
    auto pauseLength = kFirstStartPause;
    auto result = attempt();
    for (int tried = 1; result != 0 && tried < kStartAttempts && isMomentary(result); ++tried) {
        if (std::chrono::steady_clock::now() + pauseLength >= deadline) {
            break;
        }
        pause(pauseLength);
        pauseLength *= 2;
        result = attempt();
    }
    return result;
}

template <class Attempt, class IsMomentary>
auto startWithRetries(Attempt&& attempt, IsMomentary&& isMomentary,
                      std::chrono::steady_clock::time_point deadline) {
    return startWithRetries(
        attempt, isMomentary,
        [](std::chrono::milliseconds length) { std::this_thread::sleep_for(length); }, deadline);
}

} // namespace qxhost::platform
