// The SVG plot: for each plugin a heading with the three phases, then one row per stimulus.
// In a row the twin's output is a light band behind the plugin's dark one (each the range of
// finite samples in a column); a red stretch marks non-finite output, an orange bar subnormal
// output, and purple ticks output beyond the row's scale, which is set by the twin.

#include "challenge/ChallengeReport.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace qxhost::challenge {

namespace {

constexpr double kWidth = 1000.0;
constexpr double kMargin = 16.0;
constexpr double kLabelWidth = 150.0;
constexpr double kPlotLeft = kMargin + kLabelWidth;
constexpr double kPlotWidth = kWidth - kPlotLeft - kMargin;
constexpr double kLegendHeight = 56.0;
constexpr double kHeadingHeight = 58.0;
constexpr double kRowHeight = 64.0;
constexpr double kRowGap = 10.0;
constexpr double kPluginGap = 24.0;
constexpr double kMarkHeight = 5.0;
constexpr double kHeadroom = 1.25; // the scale over the twin's largest magnitude
constexpr double kSmallest = 1e-6; // below this the twin is taken for silence
constexpr double kShortestStroke = 1.0;

constexpr const char* kTwinColour = "#b8b8b8";
constexpr const char* kPluginColour = "#1f5fa8";
constexpr const char* kNonFiniteColour = "#d62728";
constexpr const char* kSubnormalColour = "#ff9f1c";
constexpr const char* kOffScaleColour = "#9467bd";
constexpr const char* kCleanBackground = "#f6f6f6";
constexpr const char* kStimulusBackground = "#fff1d0";

std::string number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", value);
    return text;
}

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

std::string rect(double x, double y, double width, double height, const std::string& style) {
    return "<rect x=\"" + number(x) + "\" y=\"" + number(y) + "\" width=\"" + number(width) +
           "\" height=\"" + number(height) + "\" " + style + "/>\n";
}

std::string label(double x, double y, const std::string& text, const std::string& style) {
    return "<text x=\"" + number(x) + "\" y=\"" + number(y) + "\" " + style + ">" + escaped(text) +
           "</text>\n";
}

const char* verdictColour(Verdict verdict) {
    switch (verdict) {
    case Verdict::Ok:
        return "#2ca02c";
    case Verdict::Recovers:
        return "#17becf";
    case Verdict::Stuck:
        return "#e07b00";
    default:
        return kNonFiniteColour;
    }
}

// Where each phase begins and ends across the plot's width.
struct PhaseSpan {
    double left;
    double width;
};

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

class Row {
public:
    Row(const std::vector<PlotColumn>& columns, double top)
        : columns_(columns), top_(top), step_(kPlotWidth / static_cast<double>(columns.size())) {
        double largest = 0.0;
        for (const PlotColumn& c : columns) {
            if (c.twinFinite) {
                largest = std::max({largest, std::fabs(static_cast<double>(c.twinLow)),
                                    std::fabs(static_cast<double>(c.twinHigh))});
            }
        }
        scale_ = largest > kSmallest ? largest * kHeadroom : 1.0;
    }

    std::string draw() const {
        std::string svg;
        svg += marks([](const PlotColumn& c) { return c.nonFinite; }, top_, kRowHeight,
                     std::string("fill=\"") + kNonFiniteColour + "\" fill-opacity=\"0.22\"");
        svg += marks([](const PlotColumn& c) { return c.nonFinite; }, top_, kMarkHeight,
                     std::string("fill=\"") + kNonFiniteColour + "\"");
        svg +=
            marks([](const PlotColumn& c) { return c.subnormal; }, top_ + kRowHeight - kMarkHeight,
                  kMarkHeight, std::string("fill=\"") + kSubnormalColour + "\"");
        const double zero = y(0.0);
        svg += "<line x1=\"" + number(kPlotLeft) + "\" y1=\"" + number(zero) + "\" x2=\"" +
               number(kPlotLeft + kPlotWidth) + "\" y2=\"" + number(zero) +
               "\" stroke=\"#d0d0d0\" stroke-width=\"0.5\"/>\n";
        svg += band(true, kTwinColour);
        svg += band(false, kPluginColour);
        svg += offScale();
        return svg;
    }

private:
    double x(std::size_t column) const { return kPlotLeft + step_ * static_cast<double>(column); }

    double y(double value) const {
        const double clipped = std::clamp(value / scale_, -1.0, 1.0);
        return top_ + kRowHeight / 2.0 - clipped * (kRowHeight / 2.0 - kMarkHeight);
    }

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

    std::string band(bool twin, const char* colour) const {
        std::string path;
        for (std::size_t i = 0; i < columns_.size(); ++i) {
            const PlotColumn& c = columns_[i];
            if (!(twin ? c.twinFinite : c.finite)) {
                continue;
            }
            double high = y(twin ? c.twinHigh : c.high);
            double low = y(twin ? c.twinLow : c.low);
            if (low - high < kShortestStroke) {
                const double middle = (low + high) / 2.0;
                high = middle - kShortestStroke / 2.0;
                low = middle + kShortestStroke / 2.0;
            }
            path += 'M';
            path += number(x(i) + step_ / 2.0) + " " + number(high) + "V" + number(low);
        }
        if (path.empty()) {
            return "";
        }
        return "<path d=\"" + path + "\" stroke=\"" + colour + "\" stroke-width=\"" +
               number(step_ + 0.3) + "\" fill=\"none\"/>\n";
    }

    std::string offScale() const {
        std::string svg;
        for (std::size_t i = 0; i < columns_.size(); ++i) {
            const PlotColumn& c = columns_[i];
            if (!c.finite) {
                continue;
            }
            if (c.high > scale_) {
                svg += rect(x(i), top_ + kMarkHeight, step_, 2.0,
                            std::string("fill=\"") + kOffScaleColour + "\"");
            }
            if (c.low < -scale_) {
                svg += rect(x(i), top_ + kRowHeight - kMarkHeight - 2.0, step_, 2.0,
                            std::string("fill=\"") + kOffScaleColour + "\"");
            }
        }
        return svg;
    }

    const std::vector<PlotColumn>& columns_;
    double top_;
    double step_;
    double scale_ = 1.0;
};

std::string legend() {
    std::string svg =
        label(kMargin, 22, "qxhost challenge: each row is the plugin's output for one stimulus",
              "font-size=\"15\" font-weight=\"bold\"");
    double x = kMargin;
    const double y = 36;
    const auto entry = [&svg, &x, y](const char* colour, const char* text) {
        svg += rect(x, y, 14, 10, std::string("fill=\"") + colour + "\"");
        svg += label(x + 18, y + 9, text, "font-size=\"11\"");
        x += 30 + 6.2 * static_cast<double>(std::string(text).size());
    };
    entry(kPluginColour, "plugin output (range per column)");
    entry(kTwinColour, "twin, fed the clean signal throughout");
    entry(kNonFiniteColour, "non-finite output");
    entry(kSubnormalColour, "subnormal output");
    entry(kOffScaleColour, "beyond the twin's scale");
    return svg;
}

std::string heading(const PluginResults& plugin, const PhaseLengths& phases, std::int32_t rate,
                    double top) {
    std::string svg = label(kMargin, top + 20, "plugin \"" + plugin.id + "\"",
                            "font-size=\"14\" font-weight=\"bold\"");
    const auto spans = phaseSpans();
    const std::array<const char*, kPhaseCount> names = {"clean", "stimulus", "clean"};
    for (std::size_t i = 0; i < kPhaseCount; ++i) {
        char text[64];
        std::snprintf(text, sizeof text, "%s, %.2f s", names[i],
                      static_cast<double>(phases.samples[i]) / rate);
        svg += label(spans[i].left + 4, top + kHeadingHeight - 8, text,
                     "font-size=\"11\" fill=\"#555\"");
    }
    return svg;
}

std::string resultRow(const StimulusResult& result, double top) {
    std::string svg;
    const auto spans = phaseSpans();
    for (std::size_t i = 0; i < kPhaseCount; ++i) {
        svg +=
            rect(spans[i].left, top, spans[i].width, kRowHeight,
                 std::string("fill=\"") + (i == 1 ? kStimulusBackground : kCleanBackground) + "\"");
    }
    svg += label(kMargin, top + 22, result.stimulus->name, "font-size=\"13\" font-weight=\"bold\"");
    svg += label(kMargin, top + 40, verdictName(result.verdict),
                 std::string("font-size=\"12\" font-weight=\"bold\" fill=\"") +
                     verdictColour(result.verdict) + "\"");
    if (result.slow) {
        svg += label(kMargin, top + 56, "slow",
                     std::string("font-size=\"11\" fill=\"") + kOffScaleColour + "\"");
    }
    if (result.measures && !result.measures->columns.empty()) {
        svg += Row(result.measures->columns, top).draw();
    } else {
        svg += label(kPlotLeft + 12, top + kRowHeight / 2 + 4, result.detail,
                     std::string("font-size=\"12\" fill=\"") + kNonFiniteColour + "\"");
    }
    return svg;
}

} // namespace

std::string reportSvg(const ChallengeReport& report) {
    std::string body = legend();
    double top = kLegendHeight;
    for (const PluginResults& plugin : report.plugins) {
        if (plugin.skipped) {
            continue;
        }
        body += heading(plugin, report.phases, report.rate, top);
        top += kHeadingHeight;
        for (const StimulusResult& result : plugin.results) {
            body += resultRow(result, top);
            top += kRowHeight + kRowGap;
        }
        top += kPluginGap;
    }
    const std::string height = number(top);
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" +
           number(kWidth) + "\" height=\"" + height + "\" viewBox=\"0 0 " + number(kWidth) + " " +
           height + "\" font-family=\"DejaVu Sans, Verdana, sans-serif\">\n" +
           rect(0, 0, kWidth, top, "fill=\"white\"") + body + "</svg>\n";
}

} // namespace qxhost::challenge
