#include "challenge/Measures.h"

#include "hosting/HostError.h"
#include "output/SamplePatterns.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <sstream>

namespace qxhost::challenge {

namespace {

// Close to the twin: within this fraction of the twin's magnitude, or of full scale below it.
constexpr float kTolerance = 1e-4F;
constexpr const char* kNone = "none";

bool finite(float sample) {
    return isFinitePattern(patternOf(sample));
}

bool close(float sample, float twin) {
    if (patternOf(sample) == patternOf(twin)) {
        return true;
    }
    if (!finite(sample) || !finite(twin)) {
        return false;
    }
    return std::fabs(sample - twin) <= kTolerance * (1.0F + std::fabs(twin));
}

Phase phaseAt(const PhaseLengths& phases, std::int64_t index) {
    if (index < phases.start(Phase::During)) {
        return Phase::Before;
    }
    return index < phases.start(Phase::After) ? Phase::During : Phase::After;
}

std::size_t slot(Phase phase) {
    return static_cast<std::size_t>(phase);
}

double median(std::vector<double> values) {
    const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    return *middle;
}

std::optional<double> costRatio(const std::vector<BlockCost>& costs) {
    std::vector<double> before;
    std::vector<double> during;
    for (const BlockCost& cost : costs) {
        if (cost.phase == Phase::Before) {
            before.push_back(cost.secondsPerSample);
        } else if (cost.phase == Phase::During) {
            during.push_back(cost.secondsPerSample);
        }
    }
    if (before.empty() || during.empty()) {
        return std::nullopt;
    }
    const double usual = median(before);
    if (usual <= 0.0) {
        return std::nullopt;
    }
    return median(during) / usual;
}

// The first index from which pred holds for every later sample of the last phase; the
// phase's length when it fails at the last sample.
template <typename Failing> std::int64_t holdsFrom(const PhaseLengths& phases, Failing failing) {
    const std::int64_t first = phases.start(Phase::After);
    for (std::int64_t i = phases.total() - 1; i >= first; --i) {
        if (failing(static_cast<std::size_t>(i))) {
            return i - first + 1;
        }
    }
    return 0;
}

void widen(float sample, float& low, float& high, bool& any) {
    if (!finite(sample)) {
        return;
    }
    low = any ? std::min(low, sample) : sample;
    high = any ? std::max(high, sample) : sample;
    any = true;
}

PlotColumn column(Phase phase, std::int64_t first, std::int64_t end, const Outputs& plugin,
                  const Outputs& twin) {
    PlotColumn result;
    result.phase = phase;
    for (std::size_t output = 0; output < plugin.size(); ++output) {
        for (auto i = static_cast<std::size_t>(first); i < static_cast<std::size_t>(end); ++i) {
            const float sample = plugin[output][i];
            const std::uint32_t pattern = patternOf(sample);
            result.nonFinite = result.nonFinite || !isFinitePattern(pattern);
            result.subnormal = result.subnormal || isSubnormalPattern(pattern);
            widen(sample, result.low, result.high, result.finite);
            widen(twin[output][i], result.twinLow, result.twinHigh, result.twinFinite);
        }
    }
    return result;
}

std::vector<PlotColumn> columns(const PhaseLengths& phases, const Outputs& plugin,
                                const Outputs& twin) {
    std::vector<PlotColumn> all;
    for (const Phase phase : {Phase::Before, Phase::During, Phase::After}) {
        const std::int64_t length = phases.of(phase);
        const std::int64_t count = std::min(kPlotColumns[slot(phase)], length);
        const std::int64_t start = phases.start(phase);
        for (std::int64_t c = 0; c < count; ++c) {
            all.push_back(column(phase, start + length * c / count,
                                 start + length * (c + 1) / count, plugin, twin));
        }
    }
    return all;
}

template <typename Number> std::string text(Number value) {
    char buffer[64];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    return error == std::errc() ? std::string(buffer, end) : std::string("0");
}

template <typename Number> std::string optionalText(const std::optional<Number>& value) {
    return value ? text(*value) : kNone;
}

template <typename Number> Number number(const std::string& word) {
    Number value{};
    const char* end = word.data() + word.size();
    const auto [stop, error] = std::from_chars(word.data(), end, value);
    if (error != std::errc() || stop != end || word.empty()) {
        throw HostError("the challenge's process answered \"" + word + "\" for a number");
    }
    return value;
}

template <typename Number> std::optional<Number> optionalNumber(const std::string& word) {
    if (word == kNone) {
        return std::nullopt;
    }
    return number<Number>(word);
}

char flag(bool value) {
    return value ? '1' : '0';
}

} // namespace

Measures measure(const PhaseLengths& phases, std::int64_t settled, const Outputs& plugin,
                 const Outputs& twin, const std::vector<BlockCost>& costs) {
    Measures measures;
    for (const auto& output : plugin) {
        for (std::int64_t i = 0; i < phases.total(); ++i) {
            const std::uint32_t pattern = patternOf(output[static_cast<std::size_t>(i)]);
            const std::size_t phase = slot(phaseAt(phases, i));
            measures.nonFinite[phase] += isFinitePattern(pattern) ? 0 : 1;
            measures.subnormal[phase] += isSubnormalPattern(pattern) ? 1 : 0;
        }
    }
    const std::int64_t after = phases.of(Phase::After);
    const std::int64_t recovery = holdsFrom(phases, [&plugin](std::size_t i) {
        return std::any_of(plugin.begin(), plugin.end(),
                           [i](const std::vector<float>& output) { return !finite(output[i]); });
    });
    if (recovery < after) {
        measures.recoverySamples = recovery;
    }
    const std::int64_t converged = holdsFrom(phases, [&plugin, &twin](std::size_t i) {
        for (std::size_t output = 0; output < plugin.size(); ++output) {
            if (!close(plugin[output][i], twin[output][i])) {
                return true;
            }
        }
        return false;
    });
    if (after - converged >= std::min(settled, after)) {
        measures.convergedAfter = converged;
    }
    measures.costRatio = costRatio(costs);
    measures.columns = columns(phases, plugin, twin);
    return measures;
}

std::string encodeMeasures(const Measures& measures) {
    std::string out;
    for (const auto* counts : {&measures.nonFinite, &measures.subnormal}) {
        out += "counts";
        for (const std::int64_t count : *counts) {
            out += ' ';
            out += text(count);
        }
        out += "\n";
    }
    out += "recovery " + optionalText(measures.recoverySamples) + "\n";
    out += "converged " + optionalText(measures.convergedAfter) + "\n";
    out += "cost " + optionalText(measures.costRatio) + "\n";
    for (const PlotColumn& c : measures.columns) {
        out += "column " + text(static_cast<int>(c.phase)) + " " + text(c.low) + " " +
               text(c.high) + " " + text(c.twinLow) + " " + text(c.twinHigh) + " " +
               flag(c.finite) + flag(c.twinFinite) + flag(c.nonFinite) + flag(c.subnormal) + "\n";
    }
    return out;
}

Measures decodeMeasures(const std::string& encoded) {
    Measures measures;
    std::istringstream lines(encoded);
    std::string word;
    for (auto* counts : {&measures.nonFinite, &measures.subnormal}) {
        lines >> word;
        for (std::int64_t& count : *counts) {
            lines >> word;
            count = number<std::int64_t>(word);
        }
    }
    lines >> word >> word;
    measures.recoverySamples = optionalNumber<std::int64_t>(word);
    lines >> word >> word;
    measures.convergedAfter = optionalNumber<std::int64_t>(word);
    lines >> word >> word;
    measures.costRatio = optionalNumber<double>(word);
    while (lines >> word) {
        if (word != "column") {
            throw HostError("the challenge's process answered \"" + word + "\"");
        }
        PlotColumn c;
        std::string phase;
        std::string low;
        std::string high;
        std::string twinLow;
        std::string twinHigh;
        std::string flags;
        lines >> phase >> low >> high >> twinLow >> twinHigh >> flags;
        const int phaseIndex = number<int>(phase);
        if (phaseIndex < 0 || phaseIndex >= static_cast<int>(kPhaseCount) || flags.size() != 4) {
            throw HostError("the challenge's process answered a malformed plot column");
        }
        c.phase = static_cast<Phase>(phaseIndex);
        c.low = number<float>(low);
        c.high = number<float>(high);
        c.twinLow = number<float>(twinLow);
        c.twinHigh = number<float>(twinHigh);
        c.finite = flags[0] == '1';
        c.twinFinite = flags[1] == '1';
        c.nonFinite = flags[2] == '1';
        c.subnormal = flags[3] == '1';
        measures.columns.push_back(c);
    }
    return measures;
}

} // namespace qxhost::challenge
