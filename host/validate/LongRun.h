#pragma once
// long-life's long run: one instance for more than twelve seconds at 192 kHz, as long as the
// machine allows, where counters that overflow only after millions of samples show.

#include "validate/Check.h"

#include <cstdint>
#include <string>

namespace qxhost::validate {

struct LongRunOutcome {
    std::string problem;      // empty when none was seen
    std::string earlyTrouble; // trouble in the first second, the shorter checks' to judge
    std::int64_t samples = 0;
    bool cutShort = false; // the time allowed ran out first
};

LongRunOutcome runLong(CheckedModule& checked, const CheckContext& context,
                       const PluginDescription& plugin);

// What a long run did, for the check's message: how far it went.
std::string describeLongRun(const LongRunOutcome& outcome);

} // namespace qxhost::validate
