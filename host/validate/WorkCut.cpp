#include "validate/WorkCut.h"

#include <cstdio>

namespace qxhost::validate {

namespace {

// Some hundred blocks even of a plugin several times over its budget: enough for every path a
// check takes, a small part of the time its full length would take.
constexpr auto kWorkBeforeCut = std::chrono::milliseconds(150);

WorkClock::time_point cutAt = WorkClock::time_point::max();
std::string overBudget;
bool cut = false;
std::string found;

std::string cutText() {
    char seconds[16];
    std::snprintf(seconds, sizeof seconds, "%.2f",
                  std::chrono::duration<double>(kWorkBeforeCut).count());
    return std::string("cut short after ") + seconds + " s of work, since " + overBudget;
}

} // namespace

void noteOverBudget(const std::string& why) {
    found = why;
}

std::string takeOverBudget() {
    std::string taken;
    taken.swap(found);
    return taken;
}

void startWork(const CheckContext& context) {
    overBudget = context.overBudget;
    cutAt = overBudget.empty() ? WorkClock::time_point::max() : WorkClock::now() + kWorkBeforeCut;
    cut = false;
}

WorkClock::time_point workCutAt() noexcept {
    return cutAt;
}

bool workCutDue() noexcept {
    return workCutDue(cutAt);
}

bool workCutDue(WorkClock::time_point at) noexcept {
    if (at == WorkClock::time_point::max() || WorkClock::now() < at) {
        return false;
    }
    cut = true;
    return true;
}

void skipWhenWorkCut() {
    if (workCutDue()) {
        throw SkipCheck("not judged: " + cutText() + ", and this check needs all of its work");
    }
}

std::string takeWorkCut() {
    const bool wasCut = cut;
    cut = false;
    return wasCut ? "; " + cutText() + ": judged on the work done" : std::string();
}

} // namespace qxhost::validate
