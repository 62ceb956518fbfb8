#include "challenge/TailWatch.h"

#include "output/SamplePatterns.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace qxhost::challenge {

namespace {

// A final stretch must outlast the longest quiet stretch between two events by this much.
constexpr double kRecurrenceMargin = 1.5;
// A difference from the twin that keeps this share of its size over a trend window, and is
// there for this share of its samples, is flat: the plugin is not coming back.
constexpr double kFlatShare = 0.9;

bool finite(float sample) {
    return isFinitePattern(patternOf(sample));
}

} // namespace

double differenceAt(const Outputs& first, const Outputs& second, std::size_t index) {
    double largest = 0.0;
    for (std::size_t output = 0; output < first.size() && output < second.size(); ++output) {
        const float a = first[output][index];
        const float b = second[output][index];
        if (finite(a) != finite(b)) {
            return std::numeric_limits<double>::infinity();
        }
        if (finite(a)) {
            largest = std::max(largest, std::fabs(static_cast<double>(a) - b));
        }
    }
    return largest;
}

void TailWatch::EventTrack::note(std::int64_t index, bool event) {
    if (!event) {
        run = 0;
        return;
    }
    if (last >= 0 && index - last - 1 > longestGap) {
        longestGap = index - last - 1;
    }
    last = index;
    ++run;
}

std::int64_t TailWatch::EventTrack::needed(std::int64_t settled) const {
    return std::max(settled, static_cast<std::int64_t>(
                                 std::ceil(kRecurrenceMargin * static_cast<double>(longestGap))));
}

bool TailWatch::EventTrack::settledAt(std::int64_t index, std::int64_t settled) const {
    return index - last >= needed(settled);
}

TailWatch::TailWatch(const PhaseLengths& limits, const TailStretches& stretches, double threshold)
    : limits_(limits), stretches_(stretches), threshold_(threshold),
      tailStart_(limits.start(Phase::After)) {
    tailDifference_.reserve(static_cast<std::size_t>(limits.of(Phase::After)));
}

void TailWatch::observe(std::int64_t first, std::int64_t end, const Outputs& plugin,
                        const Outputs& reference, const Outputs& beside) {
    const std::int64_t stimulus = limits_.start(Phase::During);
    for (std::int64_t i = first; i < end; ++i) {
        const auto index = static_cast<std::size_t>(i);
        const double difference = differenceAt(plugin, reference, index);
        const bool besideAway = differenceAt(beside, reference, index) > threshold_;
        if (i < stimulus) {
            comparable_ = comparable_ && difference <= threshold_;
            besideMatched_ = besideMatched_ && !besideAway;
            continue;
        }
        sharesState_ = sharesState_ || (besideMatched_ && besideAway);
        const bool nonFinite = std::any_of(plugin.begin(), plugin.end(),
                                           [index](const auto& o) { return !finite(o[index]); });
        nonFinite_.note(i, nonFinite);
        away_.note(i, difference > threshold_);
        if (i >= tailStart_) {
            tailDifference_.push_back(static_cast<float>(difference));
        }
    }
}

double TailWatch::windowLargest(std::int64_t from, std::int64_t to) const {
    double largest = 0.0;
    for (std::int64_t i = std::max<std::int64_t>(from, 0); i < to; ++i) {
        largest =
            std::max(largest, static_cast<double>(tailDifference_[static_cast<std::size_t>(i)]));
    }
    return largest;
}

// Away from the twin nearly throughout the last two trend windows, and by nearly as much in
// the later one: a burst (an echo) that happens to span the two is not enough.
bool TailWatch::flat(std::int64_t tailLength) const {
    const std::int64_t window = stretches_.trend;
    if (tailLength < 2 * window) {
        return false;
    }
    const auto from = tailDifference_.begin() + (tailLength - 2 * window);
    const auto away =
        std::count_if(from, from + 2 * window, [this](float d) { return d > threshold_; });
    if (static_cast<double>(away) < kFlatShare * static_cast<double>(2 * window)) {
        return false;
    }
    const double earlier = windowLargest(tailLength - 2 * window, tailLength - window);
    const double later = windowLargest(tailLength - window, tailLength);
    return later >= kFlatShare * earlier;
}

// The largest difference over the last span is clearly below that over the span before; the
// span outlasts the quiet between events, so that decaying echoes are seen to fall.
bool TailWatch::falling(std::int64_t tailLength) const {
    const std::int64_t span = std::max(stretches_.trend, away_.longestGap + 1);
    if (tailLength < 2 * span) {
        return true; // too short a tail to tell
    }
    const double earlier = windowLargest(tailLength - 2 * span, tailLength - span);
    const double later = windowLargest(tailLength - span, tailLength);
    return later < kFlatShare * earlier;
}

bool TailWatch::enough(std::int64_t tailLength) const {
    if (tailLength >= limits_.of(Phase::After)) {
        return true;
    }
    if (tailLength < stretches_.minimum) {
        return false;
    }
    const std::int64_t now = tailStart_ + tailLength;
    if (nonFinite_.run >= stretches_.hopeless) {
        return true; // nothing but non-finite output for long: no recovery to wait for
    }
    if (!comparable_) {
        return nonFinite_.settledAt(now, stretches_.settled);
    }
    if (flat(tailLength)) {
        return true; // away from the twin and not getting closer
    }
    // Until the stimulus shows in the output, it may be on its way through a delay.
    return away_.last >= 0 && nonFinite_.settledAt(now, stretches_.settled) &&
           away_.settledAt(now, stretches_.settled);
}

void TailWatch::conclude(std::int64_t tailLength, Measures& measures) const {
    const std::int64_t now = tailStart_ + tailLength;
    measures.phases = limits_;
    measures.phases.samples[static_cast<std::size_t>(Phase::After)] = tailLength;
    measures.threshold = threshold_;
    measures.comparable = comparable_;
    measures.sharesState = sharesState_;
    measures.effectSeen = away_.last >= 0;
    measures.nonFiniteRecurrence = nonFinite_.longestGap;
    measures.differenceRecurrence = away_.longestGap;
    if (nonFinite_.settledAt(now, stretches_.settled)) {
        measures.recoverySamples = std::max<std::int64_t>(0, nonFinite_.last + 1 - tailStart_);
    }
    if (comparable_ && away_.settledAt(now, stretches_.settled)) {
        measures.convergedAfter = std::max<std::int64_t>(0, away_.last + 1 - tailStart_);
    }
    // Still falling, or back within the threshold for a final stretch that does not yet
    // outlast the quiet between earlier events.
    const bool withinAtTheEnd =
        windowLargest(tailLength - stretches_.trend, tailLength) <= threshold_;
    measures.converging =
        comparable_ && !measures.convergedAfter && (falling(tailLength) || withinAtTheEnd);
}

} // namespace qxhost::challenge
