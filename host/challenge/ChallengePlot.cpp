// The SVG plot: a title with the run's settings, a legend, a grid of every plugin's verdicts,
// then for each plugin a heading with the phases and one row per stimulus. A row has two
// strips. Above, the output: the reference twin's as a light band behind the plugin's dark
// one (each the range of finite samples in a column), on an amplitude axis set by the twin; red
// marks non-finite output, orange subnormal output, purple output beyond the scale (and the
// label says how far). Below, the difference from the twin on a log scale with the
// convergence threshold dashed across it. Time ticks are drawn to scale inside each phase, the
// tail's for that row's own length. The label beside a row is the verdict with its figures.
//
// A column is a fill, not a stroke: each band is one path of steps in column units, scaled
// into place, so that a plot of many plugins stays small and quick to render.

#include "challenge/ChallengeReport.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace qxhost::challenge {

namespace {

// Layout in pixels. The plot area follows from the first three: it starts at 16 + 190 = 206 and is
// 1000 - 206 - 16 = 778 wide.
constexpr double kWidth = 1000.0;
constexpr double kMargin = 16.0;
constexpr double kLabelWidth = 190.0;
constexpr double kPlotLeft = kMargin + kLabelWidth;
constexpr double kPlotWidth = kWidth - kPlotLeft - kMargin;
constexpr double kTitleHeight = 30.0;
constexpr double kLegendHeight = 40.0;
constexpr double kGridRowHeight = 13.0;
constexpr double kGridNameWidth = 190.0;
constexpr double kGridGap = 18.0;
constexpr double kHeadingHeight = 34.0;
constexpr double kOutputHeight = 52.0;
constexpr double kDifferenceHeight = 22.0;
constexpr double kTickHeight = 12.0;
// 52 + 22 + 12 = 86, so with kRowGap one row starts 94 below the one before. Whatever a row draws
// has to fit in this height.
constexpr double kRowHeight = kOutputHeight + kDifferenceHeight + kTickHeight;
constexpr double kRowGap = 8.0;
constexpr double kPluginGap = 18.0;
// Also the space y() keeps free at the top and bottom of the output strip, so that the bands do
// not run over the marks.
constexpr double kMarkHeight = 4.0;
constexpr double kHeadroom = 1.25;    // the scale over the twin's largest magnitude
constexpr double kSmallest = 1e-6;    // below this the twin is taken for silence
constexpr double kShortestBand = 2.0; // in whole pixels, a band at least one high
// The difference strip's range, in decades of full scale.
constexpr double kLowestDecade = -9.0;
constexpr double kHighestDecade = 1.0;
// Counts the steps, not the marks: six steps have seven marks, the one at zero included.
constexpr int kMostTicks = 6;

constexpr const char* kTwinColour = "#c4c4c4";
constexpr const char* kPluginColour = "#1f5fa8";
constexpr const char* kDifferenceColour = "#6a3d9a";
constexpr const char* kNonFiniteColour = "#d62728";
constexpr const char* kSubnormalColour = "#ff9f1c";
constexpr const char* kOffScaleColour = "#9467bd";
constexpr const char* kSlowColour = "#8c564b";
constexpr const char* kCleanBackground = "#f6f6f6";
constexpr const char* kStimulusBackground = "#fff1d0";
constexpr const char* kAxisColour = "#777";

// One decimal, with a trailing ".0" cut to keep the document small: 12.04 gives "12". A small
// negative such as -0.04 prints as "-0.0", is cut to "-0" and comes out as "0".
std::string number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", value);
    std::string out = text;
    if (out.ends_with(".0")) {
        out.resize(out.size() - 2);
    }
    return out == "-0" ? "0" : out;
}

// Steps of a path across columns: at each its height (relative to the row's top), a column
// wide, in the direction given; a run of one height is one step.
std::string steps(const std::vector<long>& heights, int direction) {
    std::string path;
    for (std::size_t i = 0; i < heights.size();) {
        std::size_t end = i;
        while (end < heights.size() && heights[end] == heights[i]) {
            ++end;
        }
        path += "V" + std::to_string(heights[i]) + "h" +
                std::to_string(direction * static_cast<long>(end - i));
        i = end;
    }
    return path;
}

// Works byte by byte and copies what it does not replace, so multi-byte UTF-8 passes unchanged.
// Replacing in a single pass keeps the ampersands it adds from being escaped again.
std::string escaped(const std::string& text) {
    std::string out;
    for (const char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

// The style goes in as raw attribute text, without escaping, so text from the report must not be
// passed through it.
std::string rect(double x, double y, double width, double height, const std::string& style) {
    return "<rect x=\"" + number(x) + "\" y=\"" + number(y) + "\" width=\"" + number(width) +
           "\" height=\"" + number(height) + "\" " + style + "/>\n";
}

// Escapes the text itself. Callers hand over plain text; escaping it beforehand would show the
// entities in the plot. The style is raw, as in rect().
std::string label(double x, double y, const std::string& text, const std::string& style) {
    return "<text x=\"" + number(x) + "\" y=\"" + number(y) + "\" " + style + ">" + escaped(text) +
           "</text>\n";
}

std::string fill(const char* colour) {
    return std::string("fill=\"") + colour + "\"";
}

// There is no default case, so a compiler that checks switches over enums can point out a verdict
// added without a colour. The return after the switch covers a value outside the enumerators.
const char* verdictColour(Verdict verdict) {
    switch (verdict) {
    case Verdict::Ok:
        return "#2ca02c";
    case Verdict::Recovers:
        return "#17becf";
    case Verdict::Stuck:
        return "#e07b00";
    case Verdict::Converging:
        return "#bcbd22";
    case Verdict::Overflow:
        return "#f0603c";
    case Verdict::NotComparable:
        return "#5f7f9f";
    case Verdict::Unobserved:
    case Verdict::SourceFailed:
        return "#8a8a8a";
    case Verdict::Poisoned:
    case Verdict::NonFinite:
    case Verdict::Unstable:
    case Verdict::StaysAsleep:
    case Verdict::Crashed:
    case Verdict::Hung:
        return kNonFiniteColour;
    }
    return kNonFiniteColour;
}

// Where each phase begins and ends across the plot's width.
struct PhaseSpan {
    double left;
    double width;
};

// Widths follow the number of plot columns per phase, not its duration. They line up with the
// columns Row draws as long as a row has exactly the sum of kPlotColumns, since Row divides the
// same width by its own column count.
std::array<PhaseSpan, kPhaseCount> phaseSpans() {
    const double total = static_cast<double>(kPlotColumns[0] + kPlotColumns[1] + kPlotColumns[2]);
    std::array<PhaseSpan, kPhaseCount> spans{};
    double left = kPlotLeft;
    for (std::size_t i = 0; i < kPhaseCount; ++i) {
        spans[i] = {left, kPlotWidth * static_cast<double>(kPlotColumns[i]) / total};
        left += spans[i].width;
    }
    return spans;
}

// A step between ticks of 1, 2 or 5 times a power of ten, no more than kMostTicks in seconds.
double tickStep(double seconds) {
    const double rough = seconds / kMostTicks;
    const double power = std::pow(10.0, std::floor(std::log10(rough)));
    for (const double factor : {1.0, 2.0, 5.0, 10.0}) {
        if (factor * power >= rough) {
            return factor * power;
        }
    }
    // In exact arithmetic the factor 10 always suffices, so this is reached only if log10 or pow
    // rounds the wrong way.
    return 10.0 * power;
}

// Six significant digits hide the rounding of k * step: 0.30000000000000004 is printed as "0.3 s".
std::string seconds(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%g s", value);
    return text;
}

// Ticks across one phase of seconds, and their labels when asked.
// The label at the phase's end is left to the phase that follows, unless it is the last.
std::string ticks(const PhaseSpan& span, double length, double top, bool labelled, bool labelEnd) {
    // Keeps a phase of no length away from the logarithm in tickStep and from the division by
    // length below.
    if (length <= 0.0) {
        return "";
    }
    const double step = tickStep(length);
    std::string path;
    std::string labels;
    // The slack of one part in 10^9 keeps the tick at the very end when k * step lands a rounding
    // error beyond length.
    for (int k = 0; k * step <= length * (1.0 + 1e-9); ++k) {
        const double x = span.left + span.width * (k * step / length);
        path += "M" + number(x) + " " + number(top) + "v3";
        // True for the last tick drawn, even when it falls short of the end: with length 9 and
        // step 2 that is the tick at 8.
        const bool atEnd = (k + 1) * step > length * (1.0 + 1e-9);
        // The tick at zero gets no label in any phase, as it sits on the border with the phase
        // before.
        if (labelled && k > 0 && (labelEnd || !atEnd)) {
            labels += label(x, top + 10, seconds(k * step), "class=\"tick\"");
        }
    }
    return "<path d=\"" + path + "\" stroke=\"" + kAxisColour + "\" stroke-width=\"0.6\"/>\n" +
           labels;
}

std::string scientific(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2g", value);
    return text;
}

// Draws the two strips of one row from its measures. It keeps references only, so the measures
// must outlive it, and there must be at least one column, since the step divides by their number.
// resultRow checks that and uses the row as a temporary.
class Row {
public:
    Row(const Measures& measures, double top)
        : measures_(measures), columns_(measures.columns), top_(top),
          step_(kPlotWidth / static_cast<double>(columns_.size())) {
        // Only the twin sets the scale, and only its finite columns. A plugin that blows up is
        // therefore clipped and marked instead of flattening the twin's band to a line.
        double largest = 0.0;
        for (const PlotColumn& c : columns_) {
            if (c.twinFinite) {
                largest = std::max({largest, std::fabs(static_cast<double>(c.twinLow)),
                                    std::fabs(static_cast<double>(c.twinHigh))});
            }
        }
        // A twin peaking at 0.4 gives a scale of 0.5, so its peak reaches 80 % of the way from the
        // middle to the clipping line. A silent twin gives 1.0, which keeps y() from dividing by
        // zero or magnifying noise.
        scale_ = largest > kSmallest ? largest * kHeadroom : 1.0;
    }

    // SVG paints in document order, so the order here decides what stays visible: the tint and
    // marks lie at the back, the twin's band covers them, and the plugin's band covers the twin's.
    std::string draw() const {
        std::string svg;
        // The same runs are drawn twice: a faint tint over the full strip, then a solid bar at its
        // top edge that still shows where the run is short.
        svg += marks([](const PlotColumn& c) { return c.nonFinite; }, top_, kOutputHeight,
                     std::string(fill(kNonFiniteColour)) + " fill-opacity=\"0.22\"");
        svg += marks([](const PlotColumn& c) { return c.nonFinite; }, top_, kMarkHeight,
                     fill(kNonFiniteColour));
        svg += marks([](const PlotColumn& c) { return c.subnormal; },
                     top_ + kOutputHeight - kMarkHeight, kMarkHeight, fill(kSubnormalColour));
        svg += "<path d=\"M" + number(kPlotLeft) + " " + number(y(0.0)) + "h" + number(kPlotWidth) +
               "\" stroke=\"#d0d0d0\" stroke-width=\"0.5\"/>\n";
        svg += inColumns(band(true), kTwinColour);
        svg += inColumns(band(false), kPluginColour);
        svg += offScale();
        svg += axis();
        svg += difference();
        return svg;
    }

private:
    // Also called with the number of columns itself, which gives the right edge of the plot.
    double x(std::size_t column) const { return kPlotLeft + step_ * static_cast<double>(column); }

    // Pixel rows grow downwards, hence the minus. Zero lands 26 below the row's top, plus scale_
    // at 4 and minus scale_ at 48; anything beyond is held at those lines, and offScale() marks
    // it.
    double y(double value) const {
        const double clipped = std::clamp(value / scale_, -1.0, 1.0);
        return top_ + kOutputHeight / 2.0 - clipped * (kOutputHeight / 2.0 - kMarkHeight);
    }

    // A path in column units across, pixels down from the row's top, scaled into place.
    std::string inColumns(const std::string& path, const char* colour) const {
        if (path.empty()) {
            return "";
        }
        // The step is written with six decimals, not by number(): at 400 columns it is 1.945, and
        // rounding that to 1.9 would leave the last column 18 pixels short. Only the horizontal
        // axis is scaled; heights are already pixels.
        return "<path transform=\"translate(" + number(kPlotLeft) + " " + number(top_) +
               ") scale(" + std::to_string(step_) + " 1)\" d=\"" + path + "\" " + fill(colour) +
               "/>\n";
    }

    // Neighbouring marked columns merge into one rectangle, so columns 3, 4 and 5 give a single
    // one from x(3) to x(6). That keeps the document small and avoids seams between them.
    template <typename Marked>
    std::string marks(Marked marked, double top, double height, const std::string& style) const {
        std::string svg;
        for (std::size_t i = 0; i < columns_.size();) {
            if (!marked(columns_[i])) {
                ++i;
                continue;
            }
            std::size_t end = i;
            while (end < columns_.size() && marked(columns_[end])) {
                ++end;
            }
            svg += rect(x(i), top, x(end) - x(i), height, style);
            i = end;
        }
        return svg;
    }

    // Each run of columns with finite samples as one filled outline: the highs left to right,
    // the lows back.
    std::string band(bool twin) const {
        std::string path;
        std::vector<std::pair<double, double>> edges(columns_.size());
        const auto has = [twin](const PlotColumn& c) { return twin ? c.twinFinite : c.finite; };
        for (std::size_t i = 0; i < columns_.size(); ++i) {
            const PlotColumn& c = columns_[i];
            if (!has(c)) {
                continue;
            }
            double high = y(twin ? c.twinHigh : c.high);
            double low = y(twin ? c.twinLow : c.low);
            // The smaller pixel row is the higher one, so low - high is the band's height. Edges
            // at 30.2 and 30.6 are widened around 30 to 29 and 31; without this a constant or
            // silent output would have no area and vanish.
            if (low - high < kShortestBand) {
                const double middle = std::round((low + high) / 2.0);
                high = middle - kShortestBand / 2.0;
                low = middle + kShortestBand / 2.0;
            }
            // Columns without finite samples keep 0, 0 here. The second loop skips them by the
            // same test, so those values are not drawn.
            edges[i] = {high, low};
        }
        for (std::size_t i = 0; i < columns_.size();) {
            if (!has(columns_[i])) {
                ++i;
                continue;
            }
            std::size_t end = i;
            while (end < columns_.size() && has(columns_[end])) {
                ++end;
            }
            std::vector<long> highs;
            std::vector<long> lows;
            for (std::size_t c = i; c < end; ++c) {
                // Made relative to the row's top because inColumns moves the whole path down by
                // top_ again.
                highs.push_back(std::lround(edges[c].first - top_));
                lows.push_back(std::lround(edges[c].second - top_));
            }
            // The outline returns from right to left, so the lows have to come in that order too.
            std::reverse(lows.begin(), lows.end());
            // Columns 2 and 3 with highs 10, 12 and lows 20, 22 give "M2
            // 10V10h1V12h1V22h-1V20h-1Z". A gap in the finite samples starts a new outline, so no
            // band bridges it.
            path += "M" + std::to_string(i) + " " + std::to_string(highs.front()) +
                    steps(highs, 1) + steps(lows, -1);
            path += "Z";
            i = end;
        }
        return path;
    }

    // Two-pixel marks, one per column, placed just inside the lines where y() clips the bands.
    // They go on after the bands, which would otherwise hide them.
    std::string offScale() const {
        std::string svg;
        for (std::size_t i = 0; i < columns_.size(); ++i) {
            const PlotColumn& c = columns_[i];
            if (c.finite && c.high > scale_) {
                svg += rect(x(i), top_ + kMarkHeight, step_, 2.0, fill(kOffScaleColour));
            }
            if (c.finite && c.low < -scale_) {
                svg += rect(x(i), top_ + kOutputHeight - kMarkHeight - 2.0, step_, 2.0,
                            fill(kOffScaleColour));
            }
        }
        // These two lines use the space left of the plot, below the name and the verdict. With a
        // peak of 5 on a scale of 0.5 they read "beyond scale: peak 5," and "10 times the scale".
        if (measures_.largest > scale_) {
            svg += label(kMargin, top_ + 58,
                         "beyond scale: peak " + scientific(measures_.largest) + ",",
                         "font-size=\"9\" " + fill(kOffScaleColour));
            svg += label(kMargin, top_ + 69,
                         scientific(measures_.largest / scale_) + " times the scale",
                         "font-size=\"9\" " + fill(kOffScaleColour));
        }
        return svg;
    }

    std::string axis() const {
        // Takes the headroom out again, so the labelled value is the twin's peak and not the edge
        // of the scale. For a silent twin it is 0.8, from the fallback scale of 1.0.
        const double value = scale_ / kHeadroom;
        std::string svg;
        const std::string style = "class=\"axis\"";
        for (const double v : {value, 0.0, -value}) {
            svg += label(kPlotLeft - 3, y(v) + 3, v == 0.0 ? "0" : scientific(v), style);
        }
        return svg + "<path d=\"M" + number(kPlotLeft) + " " + number(y(value)) + "h-2M" +
               number(kPlotLeft) + " " + number(y(-value)) + "h-2\" stroke=\"" + kAxisColour +
               "\" stroke-width=\"0.6\"/>\n";
    }

    // Ten decades share 22 pixels, 2.2 each. A difference of 1e-4 is five decades above the lowest
    // and lands 11 pixels up, halfway; 1e-9 or less sits on the floor and 10 or more at the top.
    double decadeY(double difference) const {
        const double top = top_ + kOutputHeight;
        const double decade = std::clamp(std::log10(difference), kLowestDecade, kHighestDecade);
        return top + kDifferenceHeight -
               (decade - kLowestDecade) / (kHighestDecade - kLowestDecade) * kDifferenceHeight;
    }

    // The largest difference from the twin per column, as steps up from the strip's floor; an
    // infinite one (finite against non-finite) fills the column in red.
    std::string difference() const {
        const double top = top_ + kOutputHeight;
        const double floor = top + kDifferenceHeight;
        std::string svg = rect(kPlotLeft, top, kPlotWidth, kDifferenceHeight, "fill=\"#fafafa\"");
        std::vector<long> heights;
        for (const PlotColumn& column : columns_) {
            const double d = column.difference;
            // Zero and infinite differences both stay on the floor. For an infinite one the red
            // marks below fill the column, so the purple shape must not rise there as well.
            heights.push_back(std::lround((std::isinf(d) || d <= 0.0 ? floor : decadeY(d)) - top_));
        }
        // Starts and ends on the floor so that the fill closes along it. Differences of 0 and 1e-4
        // give heights 74 and 63, and the path "M0 74V74h1V63h1V74Z".
        const std::string path = "M0 " + std::to_string(std::lround(floor - top_)) +
                                 steps(heights, 1) + "V" +
                                 std::to_string(std::lround(floor - top_)) + "Z";
        svg += inColumns(path, kDifferenceColour);
        svg +=
            marks([](const PlotColumn& c) { return std::isinf(c.difference); }, top,
                  kDifferenceHeight, std::string(fill(kNonFiniteColour)) + " fill-opacity=\"0.6\"");
        // Goes through the same mapping as the differences, so a column that rises above the
        // dashed line is over the threshold. It is drawn after the fills, which would cover it.
        const double threshold = decadeY(measures_.threshold);
        svg += "<path d=\"M" + number(kPlotLeft) + " " + number(threshold) + "h" +
               number(kPlotWidth) + "\" stroke=\"" + kNonFiniteColour +
               "\" stroke-width=\"0.6\" stroke-dasharray=\"3 2\"/>\n";
        svg += label(kPlotLeft - 3, threshold + 3, "thr " + scientific(measures_.threshold),
                     "class=\"axis\"");
        return svg;
    }

    const Measures& measures_;
    // Declared before step_ on purpose: members are initialised in this order, and step_ is
    // computed from the number of columns.
    const std::vector<PlotColumn>& columns_;
    double top_;
    double step_;
    double scale_ = 1.0;
};

std::string title(const ChallengeReport& report) {
    // Only the numbers go through the fixed buffer. Version and target are joined as strings, so a
    // long target is not cut off.
    char settings[160];
    std::snprintf(settings, sizeof settings, "rate %d, block %d, seed %llu, tail up to %g s",
                  report.rate, report.block, static_cast<unsigned long long>(report.seed),
                  report.tailSeconds);
    return label(kMargin, 20,
                 "qxhost " + report.toolVersion + " challenge " + report.target + ": " + settings,
                 "font-size=\"14\" font-weight=\"bold\"");
}

std::string legend(double top) {
    std::string svg;
    double x = kMargin;
    double y = top;
    const auto entry = [&svg, &x, &y](const char* colour, const char* text) {
        // An estimate, as the real text width is unknown here: 24 for the swatch and gaps plus 5.6
        // per character, so "slow" takes 46.4.
        const double width = 24 + 5.6 * static_cast<double>(std::string(text).size());
        // The first five entries fit on one line and the sixth wraps. Lines at 30 and 46 stay
        // within kLegendHeight; a third at 62 would have swatches down to 71, past the grid's
        // start at 70.
        if (x + width > kWidth - kMargin) {
            x = kMargin;
            y += 16;
        }
        svg += rect(x, y, 12, 9, fill(colour));
        svg += label(x + 16, y + 8, text, "font-size=\"10\"");
        x += width;
    };
    entry(kPluginColour, "plugin output (range per column)");
    entry(kTwinColour, "reference twin, fed the clean signal");
    entry(kNonFiniteColour, "non-finite output");
    entry(kSubnormalColour, "subnormal output");
    entry(kOffScaleColour, "beyond the twin's scale");
    entry(kDifferenceColour, "difference from the twin, log scale (dashed: threshold)");
    entry(kSlowColour, "slow");
    return svg;
}

// Two pixels of the width and height are left blank as the gap to the next cell. The slow bar
// covers the last six pixels of the coloured part.
std::string gridCell(const StimulusResult& result, double x, double y, double width) {
    std::string svg =
        rect(x, y, width - 2, kGridRowHeight - 2,
             std::string(fill(verdictColour(result.verdict))) + " fill-opacity=\"0.85\"");
    svg += label(x + 2, y + 9, verdictName(result.verdict), "class=\"cell\"");
    if (result.slow) {
        svg += rect(x + width - 8, y, 6, kGridRowHeight - 2, fill(kSlowColour));
    }
    return svg;
}

// Every plugin's verdicts at a glance: a row a plugin, a column a stimulus.
std::string grid(const ChallengeReport& report, double& top) {
    std::vector<const Stimulus*> stimuli;
    for (const PluginResults& plugin : report.plugins) {
        for (const StimulusResult& result : plugin.results) {
            // Stimuli are compared by address, not by name, so results share a column only when
            // they point at the same object. Columns come in the order of first appearance.
            if (std::find(stimuli.begin(), stimuli.end(), result.stimulus) == stimuli.end()) {
                stimuli.push_back(result.stimulus);
            }
        }
    }
    // Without this the cell width below would be divided by zero.
    if (stimuli.empty()) {
        return "";
    }
    const double width =
        (kWidth - 2 * kMargin - kGridNameWidth) / static_cast<double>(stimuli.size());
    std::string svg;
    for (std::size_t s = 0; s < stimuli.size(); ++s) {
        svg += label(kMargin + kGridNameWidth + width * static_cast<double>(s) + 2, top + 9,
                     stimuli[s]->name, "font-size=\"8\"");
    }
    top += kGridRowHeight;
    for (const PluginResults& plugin : report.plugins) {
        svg += label(kMargin, top + 9, plugin.id + (plugin.skipped ? " (skipped)" : ""),
                     "font-size=\"9\"");
        for (const StimulusResult& result : plugin.results) {
            // Always found, since the first pass collected the stimuli from these same results.
            // Looking it up keeps a plugin with fewer results in the right columns.
            const auto s = static_cast<std::size_t>(
                std::find(stimuli.begin(), stimuli.end(), result.stimulus) - stimuli.begin());
            svg += gridCell(result, kMargin + kGridNameWidth + width * static_cast<double>(s), top,
                            width);
        }
        top += kGridRowHeight;
    }
    top += kGridGap;
    return svg;
}

// Only the first two phases have a length common to all rows: 96000 samples at a rate of 48000
// read "clean, 2 s". The tail differs from row to row, so its ticks are left to resultRow.
std::string heading(const PluginResults& plugin, const PhaseLengths& phases, std::int32_t rate,
                    double top) {
    std::string svg = label(kMargin, top + 16, "plugin \"" + plugin.id + "\"",
                            "font-size=\"13\" font-weight=\"bold\"");
    const auto spans = phaseSpans();
    const std::array<const char*, kPhaseCount> names = {"clean", "stimulus", "tail, clean"};
    for (std::size_t i = 0; i < kPhaseCount; ++i) {
        char text[64];
        if (i + 1 < kPhaseCount) {
            std::snprintf(text, sizeof text, "%s, %g s", names[i],
                          static_cast<double>(phases.samples[i]) / rate);
        } else {
            std::snprintf(text, sizeof text, "%s, as long as it takes", names[i]);
        }
        svg += label(spans[i].left + 4, top + kHeadingHeight - 14, text,
                     "font-size=\"10\" fill=\"#555\"");
        if (i + 1 < kPhaseCount) {
            svg += ticks(spans[i], static_cast<double>(phases.samples[i]) / rate,
                         top + kHeadingHeight - 10, true, false);
        }
    }
    return svg;
}

// The phase backgrounds go first because everything else is painted over them.
std::string resultRow(const StimulusResult& result, std::int32_t rate, double top) {
    std::string svg;
    const auto spans = phaseSpans();
    for (std::size_t i = 0; i < kPhaseCount; ++i) {
        svg += rect(spans[i].left, top, spans[i].width, kOutputHeight,
                    i == 1 ? "class=\"stimulus\"" : "class=\"clean\"");
    }
    svg += label(kMargin, top + 14, result.stimulus->name, "font-size=\"12\" font-weight=\"bold\"");
    std::string verdict = verdictLabel(result);
    // Relies on the wording of verdictLabel: a label "ok slow x3" is split into "ok" and, from the
    // character after the space, "slow x3" on a line of its own. When the words are absent, find
    // returns npos and substr keeps the whole label.
    const std::size_t slow = verdict.find(" slow x");
    svg += label(kMargin, top + 30, verdict.substr(0, slow),
                 std::string("font-size=\"11\" font-weight=\"bold\" ") +
                     fill(verdictColour(result.verdict)));
    if (slow != std::string::npos) {
        svg += label(kMargin, top + 44, verdict.substr(slow + 1),
                     std::string("font-size=\"11\" font-weight=\"bold\" ") + fill(kSlowColour));
    }
    // The check for empty columns matters as much as the one for measures, because Row divides by
    // their number. Without either, the detail text stands where the plot would be.
    if (result.measures && !result.measures->columns.empty()) {
        const Measures& m = *result.measures;
        svg += Row(m, top).draw();
        // The tail's own length in this row, so equal distances in two rows can mean different
        // times. Its ticks carry labels, the end included; the other two phases have theirs in the
        // heading.
        const double tail = static_cast<double>(m.phases.of(Phase::After)) / rate;
        const double ticksTop = top + kOutputHeight + kDifferenceHeight;
        svg += ticks(spans[2], tail, ticksTop, true, true);
        svg += ticks(spans[0], static_cast<double>(m.phases.of(Phase::Before)) / rate, ticksTop,
                     false, false);
        svg += ticks(spans[1], static_cast<double>(m.phases.of(Phase::During)) / rate, ticksTop,
                     false, false);
    } else {
        svg += label(kPlotLeft + 12, top + kOutputHeight / 2 + 4, result.detail,
                     std::string("font-size=\"11\" ") + fill(verdictColour(result.verdict)));
    }
    return svg;
}

// The styles that every row repeats, once.
std::string styles() {
    // The class names must match those used by ticks, axis, difference, gridCell and resultRow; a
    // name changed on one side only loses its style without any error.
    return std::string("<style>.tick{font-size:8px;text-anchor:middle;fill:#555}"
                       ".axis{font-size:8px;text-anchor:end;fill:#555}"
                       ".cell{font-size:8px;fill:white}.clean{fill:") +
           kCleanBackground + "}.stimulus{fill:" + kStimulusBackground + "}</style>\n";
}

} // namespace

// The body is built first because the height in the svg tag is known only once top has passed the
// last row. Each part draws at top and the space it took is added before the next one.
std::string reportSvg(const ChallengeReport& report) {
    std::string body = title(report) + legend(kTitleHeight);
    double top = kTitleHeight + kLegendHeight;
    body += grid(report, top);
    for (const PluginResults& plugin : report.plugins) {
        // A skipped plugin has its line in the grid and takes no space here.
        if (plugin.skipped) {
            continue;
        }
        body += heading(plugin, report.phases, report.rate, top);
        top += kHeadingHeight;
        for (const StimulusResult& result : plugin.results) {
            body += resultRow(result, report.rate, top);
            top += kRowHeight + kRowGap;
        }
        top += kPluginGap;
    }
    const std::string height = number(top);
    // The white rectangle precedes the body; placed after it, it would hide the whole plot.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" +
           number(kWidth) + "\" height=\"" + height + "\" viewBox=\"0 0 " + number(kWidth) + " " +
           height + "\" font-family=\"DejaVu Sans, Verdana, sans-serif\">\n" + styles() +
           rect(0, 0, kWidth, top, "fill=\"white\"") + body + "</svg>\n";
}

} // namespace qxhost::challenge
