#pragma once
// Challenges, run in a child process: first a reference twin alone, fed the clean signal, then
// for each stimulus the plugin, fed the stimulus, beside a second twin; block by block through
// the three phases, the tail running on as long as the plugin's memory asks; what came out
// measured against the reference.

#include "challenge/Measures.h"
#include "challenge/Stimuli.h"
#include "description/Description.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace qxhost::challenge {

// A value an input pin gets at a sample of the run, as the plugin takes it.
struct PinValue {
    std::int32_t pinId = 0;
    std::vector<std::uint8_t> bytes;
    std::int64_t position = 0;
};

struct ChallengeSettings {
    std::string targetPath;
    std::string sourcePath;
    std::int32_t rate = 0;
    std::int32_t block = 0;
    std::uint64_t seed = 0;
    double tailSeconds = kDefaultTailSeconds;
    std::vector<PinValue> values; // for every instance alike
};

// What one stimulus of a run came to: its measures encoded, or why it could not be run.
struct ChallengeOutcome {
    std::string stimulus;
    bool failed = false;
    std::string text; // encoded measures, or the reason
};

// Runs the stimuli in turn in this process. Stops before a stimulus when the plugin's output
// differs from the reference's before that stimulus while it matched before an earlier one of
// this process: what it carries over is module-wide state, and the rest want a fresh process.
// A stimulus that cannot be run (the module does not load, say) and those after it come back
// failed.
std::vector<ChallengeOutcome> runChallenges(const ChallengeSettings& settings,
                                            const PluginDescription& plugin,
                                            std::span<const Stimulus* const> stimuli);

std::string encodeOutcomes(const std::vector<ChallengeOutcome>& outcomes);
// Throws HostError when the text is not what encodeOutcomes writes.
std::vector<ChallengeOutcome> decodeOutcomes(const std::string& text);

} // namespace qxhost::challenge
