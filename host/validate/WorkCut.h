#pragma once
// The work of a check cut short for a plugin that time-soak found running over its real-time
// budget (two soaks whose median block is over it): each check of processing would otherwise
// take longer than real time over its thousands of blocks, for a plugin whose verdict time-soak
// has already given. A check that can judge on the blocks it ran stops at the cut and says so;
// one that needs all of its work to judge is not judged. A plugin within its budget, however
// slow, is never cut.

#include "validate/Check.h"

#include <chrono>

namespace qxhost::validate {

using WorkClock = std::chrono::steady_clock;

// For a check that found the plugin running over its real-time budget beyond doubt: what the
// checks after it cite when they cut their work short. Handed back with the verdict.
void noteOverBudget(const std::string& why);
// What was noted, which is then forgotten; empty when nothing was.
std::string takeOverBudget();

// Starts the check's work: the cut comes a short while from now when context says that the
// plugin runs over its budget, never otherwise.
void startWork(const CheckContext& context);
// When the work is cut; far in the future when it is not.
WorkClock::time_point workCutAt() noexcept;
// Whether the cut, or the share of it given as at, has come; it is then noted.
bool workCutDue() noexcept;
bool workCutDue(WorkClock::time_point at) noexcept;
// For a check that cannot judge on part of its work: throws SkipCheck once the cut has come.
void skipWhenWorkCut();
// What the check's verdict adds when its work was cut; empty when it was not.
std::string takeWorkCut();

} // namespace qxhost::validate
