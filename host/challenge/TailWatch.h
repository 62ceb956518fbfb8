#pragma once
// Follows a challenged plugin's output against its reference twin's, sample by sample, and
// applies the rules of the tail: when the tail has shown enough to stop, and what it showed.
// A stretch of output that is non-finite, or away from the twin by more than the threshold,
// is an event; a final stretch counts as settled only when it outlasts every quiet stretch
// seen between two events, so that a recurring fault is not taken for a recovery.

#include "challenge/Measures.h"

#include <cstdint>
#include <span>
#include <vector>

namespace qxhost::challenge {

class TailWatch {
public:
    // threshold: the largest difference from the twin that counts as agreeing.
    TailWatch(const PhaseLengths& limits, const TailStretches& stretches, double threshold);

    // Takes the samples [first, end) of the run: the plugin's, the reference twin's, and those
    // of the twin run beside the plugin.
    void observe(std::int64_t first, std::int64_t end, const Outputs& plugin,
                 const Outputs& reference, const Outputs& beside);
    // Whether the plugin agreed with the twin before the stimulus, as far as observed.
    bool comparable() const { return comparable_; }
    // Whether the tail, run up to tailLength samples, has shown what it can.
    bool enough(std::int64_t tailLength) const;
    // What the tail showed, its length as run; the counts, costs and columns are left to the
    // caller.
    void conclude(std::int64_t tailLength, Measures& measures) const;

private:
    // The samples of one kind of event: where the last one was, and the longest quiet stretch
    // between two of them.
    struct EventTrack {
        std::int64_t last = -1;
        std::int64_t longestGap = 0;
        std::int64_t run = 0; // the events in a row up to the latest sample
        void note(std::int64_t index, bool event);
        // The final stretch that must be quiet before the track counts as settled.
        std::int64_t needed(std::int64_t settled) const;
        bool settledAt(std::int64_t index, std::int64_t settled) const;
    };
    double windowLargest(std::int64_t from, std::int64_t to) const;
    bool flat(std::int64_t tailLength) const;
    bool falling(std::int64_t tailLength) const;

    PhaseLengths limits_;
    TailStretches stretches_;
    double threshold_;
    std::int64_t tailStart_;
    EventTrack nonFinite_;
    EventTrack away_;
    bool comparable_ = true;
    bool besideMatched_ = true; // the twin beside matched the reference before the stimulus
    bool sharesState_ = false;
    std::vector<float> tailDifference_; // the largest difference at each sample of the tail
};

// The largest difference between two instances' samples at index: infinite where one is
// finite and the other not, none where both are not.
double differenceAt(const Outputs& first, const Outputs& second, std::size_t index);

} // namespace qxhost::challenge
