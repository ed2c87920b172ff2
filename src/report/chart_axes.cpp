// The chart's frame and axes: the document's opening, the speed axis shared by the panels, each
// panel's ratio axis, grid and titles.
#include <algorithm>
#include <cmath>

#include "report/chart_parts.h"
#include "report/columns.h"

namespace bb::report {

// Leaves the svg element open, so everything else on the page has to be written after this call.
// With no panels the page still gets the height of one, which gives the "no results" message room
// at its centre.
void OpenChart(Svg& svg, std::size_t panels) {
    const double height = kPanelHeight * static_cast<double>(std::max<std::size_t>(panels, 1));
    svg << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << kWidth << "\" height=\"" << height
        << "\" viewBox=\"0 0 " << kWidth << ' ' << height
        << "\" font-family=\"DejaVu Sans, Helvetica, Arial, sans-serif\" font-size=\"12\">\n"
        << "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n";
    if (panels == 0)
        svg << "<text x=\"" << kWidth / 2 << "\" y=\"" << kPanelHeight / 2
            << "\" text-anchor=\"middle\">no results</text>\n";
}

namespace {

// Seconds in the unit a reader expects at that decade: "100 \xC2\xB5s", "10 ms", "1 s", "1000 s".
std::string SecondsTick(int exponent) {
    // The two escaped bytes are the micro sign in UTF-8, the encoding that OpenChart declares.
    static constexpr const char* kNames[] = {"1 \xC2\xB5s", "10 \xC2\xB5s", "100 \xC2\xB5s", "1 ms",  "10 ms",
                                             "100 ms",      "1 s",          "10 s",          "100 s", "1000 s"};
    // The table starts at the exponent -6, hence the shift: -4 reads entry 2, "100 \xC2\xB5s", and
    // 3 reads the last entry, 9.
    if (exponent >= -6 && exponent <= 3) return kNames[exponent + 6];
    return "1e" + std::to_string(exponent) + " s";
}

// Whole decades from 1 to 100M have names. The four decades below 1 are written out with as many
// decimals as they need, so -2 asks for 0.01 with 2 decimals. Anything further out falls back to
// the form "1e9".
std::string SpeedTick(int exponent) {
    static constexpr const char* kNames[] = {"1", "10", "100", "1k", "10k", "100k", "1M", "10M", "100M"};
    if (exponent >= 0 && exponent < 9) return kNames[exponent];
    if (exponent < 0 && exponent >= -4) return Fixed(std::pow(10.0, exponent), -exponent);
    return "1e" + std::to_string(exponent);
}

}  // namespace

// The codec's name alone decides. The baseline is drawn as vertical lines, so the callers use this
// test to keep it out of the ratio axis, the curves, the fronts and the chosen ring.
bool IsBaseline(const CompareRow& row) { return row.codec == MemcpyCodec().name; }

// Rows share a panel when this text is equal, so one file measured with two block sizes or thread
// counts gets separate panels. Panel::file holds this key and not the bare file name, and the
// drawing functions compare against it to pick their rows.
std::string PanelKey(const CompareRow& row) {
    std::string key = row.file;
    if (row.blockSize > 0) key += ", " + SizeText(row.blockSize) + " blocks";
    if (row.threads > 1) key += ", " + std::to_string(row.threads) + " threads";
    return key;
}

// The bool is true for decompression, and compression comes first when both are there. Absent,
// zero and negative speeds are dropped here, because XOf takes a logarithm and has no place for
// them; a row may therefore give no points at all.
std::vector<std::pair<bool, double>> Speeds(const CompareRow& row) {
    std::vector<std::pair<bool, double>> out;
    if (row.compressMBps && *row.compressMBps > 0) out.emplace_back(false, *row.compressMBps);
    if (row.decompressMBps && *row.decompressMBps > 0) out.emplace_back(true, *row.decompressMBps);
    return out;
}

// An interval needs both the speed and its timing. Without either there is no bar, and callers
// then use the plain speed or another text.
std::optional<SpeedRange> BarOf(const CompareRow& row, bool decompress) {
    const auto& speed = decompress ? row.decompressMBps : row.compressMBps;
    const auto& timing = decompress ? row.decompress : row.compress;
    if (!speed || !timing) return std::nullopt;
    return SpeedInterval(*speed, *timing);
}

// Equal factors of speed take equal widths. On an axis from 0 to 3, a speed of 10 lies one third
// of the plot's width from its left edge. The speed must be above 0 and the two exponents must
// differ, which LogAxis sees to.
double SpeedAxis::XOf(double speed) const {
    return kLeft + (std::log10(speed) - lowExp) / (highExp - lowExp) * kPlotWidth;
}

SpeedAxis LogAxis(double slowest, double fastest) {
    // With nothing measured the callers pass an infinite slowest and a fastest of 0, and this
    // turns them into an axis from 1 to 10. The negated tests also catch NaN, which a plain "<= 0"
    // would let through.
    if (!(fastest > 0) || !(slowest > 0)) slowest = fastest = 1;
    // Speeds from 35 to 2400 give the exponents 1 and 4, an axis from 10 to 10000.
    int lowExp = static_cast<int>(std::floor(std::log10(slowest)));
    // At least one decade wide: if all speeds are exactly 10, both roundings give 1 and the axis
    // would have no width for XOf to divide by.
    int highExp = std::max(static_cast<int>(std::ceil(std::log10(fastest))), lowExp + 1);
    // A range of hundreds of decades (figures absurd but consistent) names every so many, its
    // ends widened to named ones.
    const int step = DecadeLabelStep(highExp - lowExp);
    // Rounds down to a multiple of step on both sides of zero. Integer division cuts towards zero,
    // so negative exponents are rounded up in size first: with a step of 5, 7 becomes 5 and -7
    // becomes -10.
    const auto floorTo = [step](int e) { return e >= 0 ? e / step * step : -((-e + step - 1) / step * step); };
    lowExp = floorTo(lowExp);
    // Negating before and after turns rounding down into rounding up, so 7 becomes 10 with a step
    // of 5. Both ends are then multiples of the step, and the loop in DrawAxes that starts at
    // lowExp lands exactly on highExp.
    highExp = -floorTo(-highExp);
    return {lowExp, highExp, step};
}

// Takes in the rows of every panel, so that the same speed has the same x in each of them. Rows
// without a ratio are skipped, as DrawMarks does not draw them.
SpeedAxis SpeedAxisFor(const std::vector<CompareRow>& rows) {
    double slowest = HUGE_VAL, fastest = 0;
    for (const CompareRow& row : rows) {
        if (!row.ratio) continue;
        // The bars' ends too, so that no bar runs out of the plot.
        for (const auto& [decompress, speed] : Speeds(row)) {
            const SpeedRange bar = BarOf(row, decompress).value_or(SpeedRange{speed, speed});
            slowest = std::min({slowest, speed, bar.low});
            fastest = std::max({fastest, speed, bar.high});
        }
    }
    return LogAxis(slowest, fastest);
}

// The index sets how far down the page the panel starts, and the plot's edges follow from that
// top.
Panel PanelFor(const std::vector<CompareRow>& rows, const std::string& file, std::size_t index) {
    Panel panel{file, 0, kPanelHeight * static_cast<double>(index), 0, 0, kLeft + kPlotWidth, {}};
    panel.plotTop = panel.top + kTop;
    panel.plotBottom = panel.top + kTop + kPlotHeight;
    double best = HUGE_VAL, worst = -HUGE_VAL;
    for (const CompareRow& row : rows) {
        if (PanelKey(row) != file) continue;
        panel.sourceBytes = row.sourceBytes;
        // Counts just the rows that are placed by their ratio, so the baseline does not stretch
        // the axis. With no such row the two extremes stay infinite and inverted, and FitRatioAxis
        // receives them that way.
        if (row.ratio && !IsBaseline(row) && !Speeds(row).empty()) {
            best = std::min(best, *row.ratio);
            worst = std::max(worst, *row.ratio);
        }
    }
    panel.ratio = FitRatioAxis(best, worst);
    return panel;
}

// Opens a group that it does not close: the last closing tag in DrawLegend ends it. A panel's
// marks and labels belong between the two calls.
void DrawAxes(Svg& svg, const SpeedAxis& axis, const Panel& panel) {
    svg << "<g>\n<text x=\"" << kLeft << "\" y=\"" << panel.top + 32 << "\" font-size=\"15\" font-weight=\"bold\">"
        << XmlEscape(panel.file) << " (" << std::to_string(panel.sourceBytes) << " bytes)" << XmlEscape(panel.titleNote)
        << "</text>\n";
    // Grid: the named decades with their labels, the steps between them faint where each decade
    // is named.
    for (int e = axis.lowExp; e <= axis.highExp; e += axis.labelStep) {
        const double x = axis.XOf(std::pow(10.0, e));
        svg << "<line x1=\"" << x << "\" y1=\"" << panel.plotTop << "\" x2=\"" << x << "\" y2=\"" << panel.plotBottom
            << "\" stroke=\"#bbbbbb\"/>\n"
            << "<text x=\"" << x << "\" y=\"" << panel.plotBottom + 17 << "\" text-anchor=\"middle\">"
            << (axis.seconds ? SecondsTick(e) : SpeedTick(e)) << "</text>\n";
        // For the decade of 10 these are the lines at 20 to 90. The last exponent gets none, as
        // they would lie to the right of the plot.
        for (int m = 2; m <= 9 && e < axis.highExp && axis.labelStep == 1; ++m) {
            const double xm = axis.XOf(m * std::pow(10.0, e));
            svg << "<line x1=\"" << xm << "\" y1=\"" << panel.plotTop << "\" x2=\"" << xm << "\" y2=\""
                << panel.plotBottom << "\" stroke=\"#eeeeee\"/>\n";
        }
    }
    // One line more than there are intervals, since both ends are drawn. Each ratio is worked out
    // from k and not by repeated adding, so rounding errors do not build up.
    for (int k = 0; k <= panel.ratio.intervals; ++k) {
        const double ratio = panel.ratio.low + k * panel.ratio.step;
        const double y = panel.YOf(ratio);
        svg << "<line x1=\"" << kLeft << "\" y1=\"" << y << "\" x2=\"" << panel.plotRight << "\" y2=\"" << y
            << "\" stroke=\"#dddddd\"/>\n"
            << "<text x=\"" << kLeft - 8 << "\" y=\"" << y + 4 << "\" text-anchor=\"end\">"
            << Fixed(ratio, panel.ratio.decimals) << "</text>\n";
    }
    // The frame is written after the grid because SVG paints later elements on top.
    svg << "<rect x=\"" << kLeft << "\" y=\"" << panel.plotTop << "\" width=\"" << kPlotWidth << "\" height=\""
        << kPlotHeight << "\" fill=\"none\" stroke=\"black\"/>\n"
        << "<text x=\"" << kLeft + kPlotWidth / 2 << "\" y=\"" << panel.plotBottom + 40 << "\" text-anchor=\"middle\">"
        << (axis.seconds ? "seconds to compress, send and decompress (log scale; lower is better)"
                         : "speed, MB/s of source bytes (log scale)")
        << "</text>\n"
        << "<text transform=\"translate(" << kLeft - 50 << ' ' << panel.plotTop + kPlotHeight / 2
        << ") rotate(-90)\" text-anchor=\"middle\">ratio (compressed \xC3\xB7 source)</text>\n";
}

}  // namespace bb::report
