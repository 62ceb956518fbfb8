// The plot's columns, computed where the outputs are: in the challenge's process.

#include "challenge/Measures.h"
#include "challenge/TailWatch.h"
#include "output/SamplePatterns.h"

#include <algorithm>

namespace qxhost::challenge {

namespace {

void widen(float sample, float& low, float& high, bool& any) {
    if (!isFinitePattern(patternOf(sample))) {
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
    for (auto i = static_cast<std::size_t>(first); i < static_cast<std::size_t>(end); ++i) {
        result.difference =
            std::max(result.difference, static_cast<float>(differenceAt(plugin, twin, i)));
        for (std::size_t output = 0; output < plugin.size(); ++output) {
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

} // namespace

std::vector<PlotColumn> plotColumns(const PhaseLengths& phases, const Outputs& plugin,
                                    const Outputs& twin) {
    std::vector<PlotColumn> all;
    for (const Phase phase : {Phase::Before, Phase::During, Phase::After}) {
        const std::int64_t length = phases.of(phase);
        // Every phase keeps its columns, empty where it is shorter than they are (a tail not
        // run, a tail of a few samples): the plot places each phase by its count of columns,
        // and fewer would draw the stimulus where the tail belongs.
        const std::int64_t count = kPlotColumns[static_cast<std::size_t>(phase)];
        const std::int64_t start = phases.start(phase);
        for (std::int64_t c = 0; c < count; ++c) {
            all.push_back(column(phase, start + length * c / count,
                                 start + length * (c + 1) / count, plugin, twin));
        }
    }
    return all;
}

} // namespace qxhost::challenge
