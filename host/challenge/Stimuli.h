#pragma once
// The special values that challenge puts into a plugin's audio inputs, by name: four that the
// diagnostic source module produces as a host would hear it, and the rest written by the tool.

#include <cstdint>
#include <span>
#include <string>

namespace qxhost::challenge {

enum class StimulusKind {
    FromSource, // the source plugin's output, with its Mode pin set to sourceMode
    Constant,   // pattern in every sample of the stimulus phase
    Impulse,    // the clean signal, with its last sample in the stimulus phase set to pattern
};

// What the stimulus' samples are: the rules differ for non-finite output out of finite input.
enum class StimulusValue {
    NonFinite,
    Finite,
    Largest, // the largest finite float, which a plugin may overflow
};

struct Stimulus {
    const char* name;
    StimulusKind kind;
    std::int32_t sourceMode; // FromSource: the Mode value (its label in the source's description)
    std::uint32_t pattern;   // Constant, Impulse; FromSource: what the source must produce
    StimulusValue value;
    const char* summary;
};

// A loud level that a float signal path carries (gain stages, busses), +24 dBFS, far from
// float's limits: where the largest finite float gives non-finite output, a plugin is heard at
// this level too, since non-finite output here is a fault of the plugin's own range, not an
// overflow of float's.
const Stimulus& loudStimulus();

// Every stimulus, in the order challenge runs them by default.
std::span<const Stimulus> allStimuli();
// The stimulus of that name, or null.
const Stimulus* findStimulus(const std::string& name);

} // namespace qxhost::challenge
