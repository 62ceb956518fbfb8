/*
 * Carries a Measures from the child process to the tool as text and back. encodeMeasures writes
 * lines of a key, a space and the values; decodeMeasures splits each line at its first space and
 * picks the field by the key. Both rest on the same small helpers, text against number and counts
 * against countsFrom, so a change to one side of a pair needs the same change to the other. The
 * inputWrite line closes the text, and its arrival is what tells a whole result from one cut
 * short.
 */
#include "challenge/Measures.h"

#include "HostError.h"

#include <charconv>
#include <map>
#include <sstream>

namespace qxhost::challenge {

namespace {

// Stands for an empty optional, so that "not measured" stays distinct from a measured 0.
constexpr const char* kNone = "none";

// to_chars ignores the locale and writes the shortest digits that read back to the same value of
// the same type, so a float has to be read as float and a double as double. An infinite difference
// in a plot column travels as "inf", which from_chars accepts. The longest result, a double of
// about 24 characters, fits the buffer easily.
template <typename Number> std::string text(Number value) {
    char buffer[64];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    return error == std::errc() ? std::string(buffer, end) : std::string("0");
}

template <typename Number> std::string optionalText(const std::optional<Number>& value) {
    return value ? text(*value) : kNone;
}

// The whole word has to be the number: "12x" stops at the x and throws, as does a value too large
// for Number. An empty word throws too, which is how callers notice a value missing from a line.
template <typename Number> Number number(const std::string& word) {
    Number value{};
    const char* end = word.data() + word.size();
    const auto [stop, error] = std::from_chars(word.data(), end, value);
    if (error != std::errc() || stop != end || word.empty()) {
        throw HostError("the challenge's process answered \"" + word + "\" for a number");
    }
    return value;
}

// The word is compared with kNone first, since number would throw on it.
template <typename Number> std::optional<Number> optionalNumber(const std::string& word) {
    if (word == kNone) {
        return std::nullopt;
    }
    return number<Number>(word);
}

char flag(bool value) {
    return value ? '1' : '0';
}

// Writes exactly three values while countsFrom reads kPhaseCount of them, so another phase has to
// be added here too, or decoding throws on the word that is not there.
std::string counts(const std::array<std::int64_t, kPhaseCount>& values) {
    return text(values[0]) + " " + text(values[1]) + " " + text(values[2]);
}

// When the line runs out of words, word stays empty and number throws.
std::array<std::int64_t, kPhaseCount> countsFrom(const std::string& line) {
    std::istringstream words(line);
    std::array<std::int64_t, kPhaseCount> values{};
    for (std::int64_t& value : values) {
        std::string word;
        words >> word;
        value = number<std::int64_t>(word);
    }
    return values;
}

// The flags, in the order they are written.
std::array<bool Measures::*, 8> flagMembers() {
    // Encoder and decoder both walk this list, so digit i means the same field on either side. A
    // new flag goes here, with the array's size raised to match.
    return {&Measures::comparable,     &Measures::effectSeen,
            &Measures::converging,     &Measures::asleepThroughStimulus,
            &Measures::sharesState,    &Measures::hasAudioOutput,
            &Measures::controlOutputs, &Measures::staysAsleep};
}

} // namespace

std::string encodeMeasures(const Measures& m) {
    std::string out;
    out += "phases " + counts(m.phases.samples) + "\n";
    out += "rate " + text(m.rate) + "\n";
    out += "nonFinite " + counts(m.nonFinite) + "\n";
    out += "subnormal " + counts(m.subnormal) + "\n";
    // An optional is written even when empty, as "recovery none".
    out += "recovery " + optionalText(m.recoverySamples) + "\n";
    out += "converged " + optionalText(m.convergedAfter) + "\n";
    out += "loud " + optionalText(m.loudNonFinite) + "\n";
    out += "twinNonFinite " + optionalText(m.twinNonFiniteAt) + "\n";
    out += "recurrence " + text(m.nonFiniteRecurrence) + " " + text(m.differenceRecurrence) + "\n";
    out += "levels " + text(m.threshold) + " " + text(m.largest) + " " + text(m.twinLargest) + "\n";
    std::string flags;
    // The digits form one word without spaces. A default Measures gives "10000100", as only
    // comparable and hasAudioOutput start out true.
    for (const auto member : flagMembers()) {
        flags += flag(m.*member);
    }
    out += "flags " + flags + "\n";
    out += "cost " + optionalText(m.costRatio) + " " + flag(m.costlyInTail) + "\n";
    out += "sleep " + text(m.stoppedSleepBlocks) + " " + text(m.tailSleepBlocks) + "\n";
    // One line for each column, in plot order; the decoder appends them as they come, so the order
    // survives. A column of the stimulus phase may read "column 1 -0.5 0.5 -0.5 0.5 0 1100":
    // phase, the plugin's range, the twin's range, the difference, then the four flags as one
    // word.
    for (const PlotColumn& c : m.columns) {
        out += "column " + text(static_cast<int>(c.phase)) + " " + text(c.low) + " " +
               text(c.high) + " " + text(c.twinLow) + " " + text(c.twinHigh) + " " +
               text(c.difference) + " " + flag(c.finite) + flag(c.twinFinite) + flag(c.nonFinite) +
               flag(c.subnormal) + "\n";
    }
    // Last, as it is text of its own: the rest of the line.
    out += "inputWrite " + m.inputWrite + "\n";
    return out;
}

Measures decodeMeasures(const std::string& encoded) {
    Measures m;
    std::istringstream lines(encoded);
    std::string line;
    bool complete = false;
    while (std::getline(lines, line)) {
        // Only the first space separates, so inputWrite may hold spaces of its own. A line without
        // a space is all key, with an empty rest.
        const std::size_t space = line.find(' ');
        const std::string key = line.substr(0, space);
        const std::string rest = space == std::string::npos ? "" : line.substr(space + 1);
        std::istringstream words(rest);
        // Declared afresh for each line, so a word that is missing stays empty and is refused by
        // number, instead of keeping the value of an earlier line.
        std::string a;
        std::string b;
        std::string c;
        if (key == "phases") {
            m.phases.samples = countsFrom(rest);
        } else if (key == "rate") {
            m.rate = number<std::int32_t>(rest);
        } else if (key == "nonFinite") {
            m.nonFinite = countsFrom(rest);
        } else if (key == "subnormal") {
            m.subnormal = countsFrom(rest);
        } else if (key == "recovery") {
            m.recoverySamples = optionalNumber<std::int64_t>(rest);
        } else if (key == "converged") {
            m.convergedAfter = optionalNumber<std::int64_t>(rest);
        } else if (key == "twinNonFinite") {
            m.twinNonFiniteAt = optionalNumber<std::int64_t>(rest);
        } else if (key == "loud") {
            m.loudNonFinite = optionalNumber<std::int64_t>(rest);
        } else if (key == "recurrence") {
            words >> a >> b;
            m.nonFiniteRecurrence = number<std::int64_t>(a);
            m.differenceRecurrence = number<std::int64_t>(b);
        } else if (key == "levels") {
            words >> a >> b >> c;
            m.threshold = number<double>(a);
            m.largest = number<double>(b);
            m.twinLargest = number<double>(c);
        } else if (key == "flags") {
            const auto members = flagMembers();
            // Checked before the loop below indexes rest by the position of each member.
            if (rest.size() != members.size()) {
                throw HostError("the challenge's process answered malformed flags");
            }
            for (std::size_t i = 0; i < members.size(); ++i) {
                m.*members[i] = rest[i] == '1';
            }
        } else if (key == "cost") {
            words >> a >> b;
            m.costRatio = optionalNumber<double>(a);
            m.costlyInTail = b == "1";
        } else if (key == "sleep") {
            words >> a >> b;
            m.stoppedSleepBlocks = number<std::int64_t>(a);
            m.tailSleepBlocks = number<std::int64_t>(b);
        } else if (key == "column") {
            PlotColumn column;
            std::string phase;
            std::string low;
            std::string high;
            std::string twinLow;
            std::string twinHigh;
            std::string difference;
            std::string flags;
            words >> phase >> low >> high >> twinLow >> twinHigh >> difference >> flags;
            // The phase is read as an int and checked against 0 to 2 before the cast, so that
            // column.phase is always one of the enumerators. The same test makes sure of the four
            // digits indexed further down.
            const int phaseIndex = number<int>(phase);
            if (phaseIndex < 0 || phaseIndex >= static_cast<int>(kPhaseCount) ||
                flags.size() != 4) {
                throw HostError("the challenge's process answered a malformed plot column");
            }
            column.phase = static_cast<Phase>(phaseIndex);
            column.low = number<float>(low);
            column.high = number<float>(high);
            column.twinLow = number<float>(twinLow);
            column.twinHigh = number<float>(twinHigh);
            column.difference = number<float>(difference);
            column.finite = flags[0] == '1';
            column.twinFinite = flags[1] == '1';
            column.nonFinite = flags[2] == '1';
            column.subnormal = flags[3] == '1';
            m.columns.push_back(column);
        } else if (key == "inputWrite") {
            // Taken whole, empty when nothing follows the key. The text must not contain a
            // newline, as getline would treat what comes after it as a line with a key of its own.
            m.inputWrite = rest;
            complete = true;
        } else {
            // Unknown keys are refused, not skipped, so a key added to encodeMeasures needs its
            // branch here.
            throw HostError("the challenge's process answered \"" + key + "\"");
        }
    }
    // An empty text gets here without reading a line and is refused as well.
    if (!complete) {
        throw HostError("the challenge's process answered an incomplete result");
    }
    return m;
}

} // namespace qxhost::challenge
