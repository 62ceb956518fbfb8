#pragma once
// Seeded random processing of every plugin the check looks at, its audio inputs fed seeded
// noise and then every other input level (each in a session of its own), once more with
// flush-to-zero set by the host, watching what each block does: writes outside the block or
// into an input, samples a streaming output is left without, host calls made at the wrong time
// or place, allocations, the floating-point control state left behind, and the patterns of the
// samples produced.

#include "validate/Check.h"
#include "validate/SampleBuffer.h"

#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace qxhost::validate {

struct ProcessingOptions {
    Placement placement = Placement::Roomy;
    bool inconsistentEvents = false; // mix in event lists that break the host's obligations
    bool countAllocations = false;
    // Calls a real-time thread must not make are watched for during every process call.
    bool watchCalls = false;
    // A memory fault in process ends the run as a finding rather than ending the process.
    bool catchFaults = false;
    // Every heap block the plugin allocates (at creation too) against a no-access page: after
    // the block, or before it with guardBeforeBlocks.
    bool guardAllocations = false;
    bool guardBeforeBlocks = false;
    // With guardAllocations: the pattern a block taken without asking for zeros holds (0: the
    // zeros of fresh pages).
    std::uint32_t freshFill = 0;
    // Every block's output is kept as a digest, with the block it came from.
    bool digestOutputs = false;
    // The floating-point control bits are compared before and after every process call.
    bool watchFloatControl = false;
    // Each session runs only its first block, the one that carries the start event.
    bool startOnly = false;
};

// Problems of one kind: the first one found, and how many there were.
struct Problems {
    std::string first;
    std::size_t count = 0;

    void add(const std::string& problem);
    bool empty() const { return count == 0; }
    std::string summary() const;
};

struct ProcessingObservations {
    Problems strayWrites;
    Problems callProblems;
    Problems unwrittenOutputs;    // samples a streaming output was left without
    Problems inputWrites;         // input samples the plugin changed
    Problems changingHeldOutputs; // samples that change while their output does not stream
    // Audio outputs of which the plugin told the host nothing in the block of the start event.
    Problems unannouncedOutputs;
    std::uint64_t allocations = 0;
    std::string firstAllocation; // the block in which the first allocation was seen
    std::uint64_t watchedCalls = 0;
    std::string firstWatchedCall; // the function and the block of the first one
    Problems floatControl;        // process calls that left the control bits changed
    std::set<std::uint32_t> nonFinitePatterns;
    std::string firstNonFinite;              // where the first non-finite sample was seen
    bool nonFiniteOutsideDiagnostic = false; // from a plugin outside kDiagnosticCategory
    std::int32_t blocks = 0;
    std::string fault; // the memory fault at which the run stopped, when it did
    // With digestOutputs: a digest of each block's output samples, and where each block was.
    std::vector<std::uint64_t> outputDigests;
    std::vector<std::string> digestedBlocks;
};

// The first block whose output differs between two runs with digests; empty when none does.
std::string firstDifferentBlock(const ProcessingObservations& a, const ProcessingObservations& b);

ProcessingObservations runProcessing(CheckedModule& checked, const CheckContext& context,
                                     const ProcessingOptions& options);

} // namespace qxhost::validate
