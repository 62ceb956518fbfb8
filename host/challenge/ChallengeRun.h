#pragma once
// One challenge, run in the child process: the plugin and its twin fed block by block through
// the three phases, the stimulus going to the plugin alone, and what came out measured.

#include "challenge/Measures.h"
#include "challenge/Stimuli.h"
#include "description/Description.h"

#include <cstdint>
#include <string>

namespace qxhost::challenge {

struct ChallengeSettings {
    std::string targetPath;
    std::string sourcePath;
    std::int32_t rate = 0;
    std::int32_t block = 0;
    std::uint64_t seed = 0;
};

// Throws HostError when the target or the source cannot be loaded or created.
Measures runChallenge(const ChallengeSettings& settings, const PluginDescription& plugin,
                      const Stimulus& stimulus);

} // namespace qxhost::challenge
