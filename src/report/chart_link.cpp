// The chart's end-to-end panels: ratio against the time to compress, send over the link and
// decompress (bench's EndToEndOf, the figure the tables and the choice give), and the ring that
// marks the chosen row in every panel.
#include <algorithm>
#include <cmath>

#include "bench/choose.h"
#include "report/chart_parts.h"
#include "report/choice_words.h"

namespace bb::report {
namespace {

// Reads the ratio without a test, so the caller must have skipped rows that lack one.
std::string EndToEndTip(const CompareRow& row, const EndToEnd& e) {
    std::string tip = row.codec + ": ratio " + Fixed(*row.ratio, 4) + ", end to end " + SecondsText(e.total.value);
    // The same condition decides in DrawEndToEndMarks whether a bar is drawn, so the tooltip names
    // an interval exactly where one is visible.
    if (!e.total.exact && e.total.high > e.total.low)
        tip += ", 95% interval " + Significant(e.total.low, 4) + "\xE2\x80\x93" + SecondsText(e.total.high);
    return tip + " (compress " + SecondsText(e.compress.value) + " + transfer " + SecondsText(e.transfer.value) +
           " + decompress " + SecondsText(e.decompress.value) + ")";
}

// A vertical line across the plot at x, dashed, with its tooltip.
void VerticalLine(Svg& svg, double x, const Panel& panel, const char* color, const char* dashes,
                  const std::string& tip) {
    svg << "<line x1=\"" << x << "\" y1=\"" << panel.plotTop << "\" x2=\"" << x << "\" y2=\"" << panel.plotBottom
        << "\" stroke=\"" << color << "\" stroke-width=\"1.5\" stroke-dasharray=\"" << dashes << "\"><title>"
        << XmlEscape(tip) << "</title></line>\n";
}

// The rows on the front of ratio against time (both lower is better), left to right, joined.
void DrawFront(Svg& svg, const std::vector<std::pair<double, double>>& marks) {
    std::vector<FrontPoint> points;
    for (const auto& [x, y] : marks) points.push_back({x, -y});  // a lower ratio is further down the page
    // The front is found from positions on the page and not from the times themselves. That works
    // because XOf rises with the time, so the order is kept. The result runs parallel to marks.
    const std::vector<bool> onFront = ParetoFront(points, true);
    std::vector<std::pair<double, double>> front;
    for (std::size_t i = 0; i < marks.size(); ++i)
        if (onFront[i]) front.push_back(marks[i]);
    // A front of one mark has nothing to join.
    if (front.size() < 2) return;
    std::sort(front.begin(), front.end());
    svg << "<polyline fill=\"none\" stroke=\"#555555\" stroke-width=\"1\" stroke-dasharray=\"8 3 2 3\" "
           "stroke-opacity=\"0.8\" points=\"";
    for (const auto& [x, y] : front) svg << x << ',' << y << ' ';
    svg << "\"/>\n";
}

}  // namespace

// Covers each row's total with both ends of its interval, so that the bars stay inside the plot.
// It is one axis for all rows, whichever panel they belong to.
SpeedAxis EndToEndAxisFor(const std::vector<CompareRow>& rows, double linkMbps) {
    double lowest = HUGE_VAL, highest = 0;
    for (const CompareRow& row : rows) {
        if (!row.ratio) continue;
        if (const auto e = EndToEndOf(row, linkMbps)) {
            lowest = std::min({lowest, e->total.value, e->total.low});
            highest = std::max({highest, e->total.value, e->total.high});
        }
        // The time for sending the bytes uncompressed counts too, or the line that
        // DrawEndToEndMarks draws for it could fall outside the frame.
        if (row.sourceBytes > 0 && linkMbps > 0) {
            const double raw = RawTransferSeconds(row.sourceBytes, linkMbps);
            lowest = std::min(lowest, raw);
            highest = std::max(highest, raw);
        }
    }
    // If no row gave a time, LogAxis falls back to 1 to 10 seconds.
    SpeedAxis axis = LogAxis(lowest, highest);
    // Switches DrawAxes to time labels and to the title in seconds.
    axis.seconds = true;
    return axis;
}

// Draws the marks at once but queues their names in labels. DrawLabels places those later, when
// taken holds the boxes of all that has been drawn.
void DrawEndToEndMarks(Svg& svg, const std::vector<CompareRow>& rows, const SpeedAxis& axis, const Panel& panel,
                       const Palette& palette, double linkMbps, std::vector<Box>& taken, std::vector<Label>& labels) {
    // Sending the bytes as they are: what compressing has to beat.
    if (panel.sourceBytes > 0) {
        const double raw = RawTransferSeconds(panel.sourceBytes, linkMbps);
        VerticalLine(svg, axis.XOf(raw), panel, "#999999", "2 3", "sent as they are: " + SecondsText(raw));
        // Both ends of the label are the same x, since a line has no width. The height puts the
        // name just inside the top of the frame.
        labels.push_back({"sent as is", "#777777", axis.XOf(raw), axis.XOf(raw), panel.plotTop + kMarkReach + 5.5});
    }
    std::vector<std::pair<double, double>> marks;
    for (const CompareRow& row : rows) {
        if (PanelKey(row) != panel.file || !row.ratio) continue;
        const auto e = EndToEndOf(row, linkMbps);
        if (!e) continue;
        const char* color = palette.ColorOf(CodecFamily(row.codec));
        const double x = axis.XOf(e->total.value);
        // The baseline gets a line in place of a mark. Leaving the loop here also keeps it out of
        // the labels and out of the front.
        if (IsBaseline(row)) {
            VerticalLine(svg, x, panel, color, "6 4", row.codec + ": " + EndToEndTip(row, *e));
            continue;
        }
        const double y = panel.YOf(*row.ratio);
        // Without an interval the name starts from the mark's centre; with one, from the ends of
        // the bar, so the name is kept clear of it.
        double left = x, right = x;
        if (!e->total.exact && e->total.high > e->total.low) {
            left = axis.XOf(e->total.low);
            right = axis.XOf(e->total.high);
            IntervalBar(svg, left, right, y, color, taken);
        }
        Marker(svg, false, x, y, color, StyleOf(row.codec).shape, EndToEndTip(row, *e));
        taken.push_back({x - 7, y - 7, x + 7, y + 7});
        labels.push_back({row.codec, color, left, right, y});
        // Gathered for DrawFront, which can decide who is on the front once all the marks are
        // known.
        marks.emplace_back(x, y);
    }
    DrawFront(svg, marks);
}

// Has no fill, so the mark beneath stays visible. The legend draws its sample with this too, which
// is why the radius is passed in.
void ChosenRing(Svg& svg, double x, double y, const std::string& tip, double radius) {
    svg << "<circle class=\"chosen\" cx=\"" << x << "\" cy=\"" << y << "\" r=\"" << radius
        << "\" fill=\"none\" stroke=\"#000000\" stroke-width=\"2\"><title>" << XmlEscape(tip) << "</title></circle>\n";
}

// In a speed panel both the compress and the decompress mark get a ring; in an end-to-end panel
// there is one, at the total time. The baseline has no mark at its ratio, so there is nothing to
// ring. linkMbps matters just for the end-to-end panel.
void DrawChosen(Svg& svg, const CompareRow& row, const SpeedAxis& axis, const Panel& panel, double linkMbps,
                std::vector<Box>& taken) {
    if (PanelKey(row) != panel.file || !row.ratio || IsBaseline(row)) return;
    std::vector<double> xs;
    if (!panel.endToEnd) {
        for (const auto& [decompress, speed] : Speeds(row)) xs.push_back(axis.XOf(speed));
    } else if (const auto e = EndToEndOf(row, linkMbps)) {
        xs.push_back(axis.XOf(e->total.value));
    }
    const double y = panel.YOf(*row.ratio);
    for (const double x : xs) {
        ChosenRing(svg, x, y, "chosen: " + row.codec, kChosenRing);
        // The stroke is 2 wide and reaches 1 beyond the radius, hence the extra 1. The box can
        // steer the names just if this runs before DrawLabels.
        taken.push_back({x - kChosenRing - 1, y - kChosenRing - 1, x + kChosenRing + 1, y + kChosenRing + 1});
    }
}

}  // namespace bb::report
