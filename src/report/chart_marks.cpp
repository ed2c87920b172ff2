// The chart's marks: each codec's compress and decompress speed at its ratio, and its label.
#include <algorithm>
#include <cmath>

#include "report/chart_parts.h"
#include "report/columns.h"

namespace bb::report {

namespace {

// The shape's outline about (x, y), within 6 of it.
void ShapePath(Svg& svg, MarkShape shape, double x, double y) {
    // Offsets are from the centre, and y grows downwards, so {0, -6} is the top corner. The first
    // point is a move and the rest are lines; Z closes the outline. The tag itself stays open for
    // Marker to add the colours.
    const auto polygon = [&](std::initializer_list<std::pair<double, double>> points) {
        svg << "<path d=\"";
        char command = 'M';
        for (const auto& [dx, dy] : points) {
            svg << command << x + dx << ' ' << y + dy << ' ';
            command = 'L';
        }
        svg << "Z\"";
    };
    // The circle is an element of its own while the other shapes are paths, so Marker has to
    // choose the closing tag by shape.
    switch (shape) {
        case MarkShape::Circle: svg << "<circle cx=\"" << x << "\" cy=\"" << y << "\" r=\"5\""; return;
        case MarkShape::Square: polygon({{-4.5, -4.5}, {4.5, -4.5}, {4.5, 4.5}, {-4.5, 4.5}}); return;
        case MarkShape::Diamond: polygon({{0, -6}, {6, 0}, {0, 6}, {-6, 0}}); return;
        case MarkShape::Triangle: polygon({{0, -6}, {5.5, 4}, {-5.5, 4}}); return;
        case MarkShape::Pentagon: polygon({{0, -5.5}, {5.2, -1.7}, {3.2, 4.5}, {-3.2, 4.5}, {-5.2, -1.7}}); return;
        case MarkShape::Star:
            polygon({{0, -6}, {1.6, -2}, {5.7, -1.9}, {2.5, 0.8}, {3.5, 4.9}, {0, 2.5}, {-3.5, 4.9}, {-2.5, 0.8},
                     {-5.7, -1.9}, {-1.6, -2}});
            return;
    }
}

// Character widths of DejaVu Sans at 11px, rounded up: capitals, '+', 'm' and 'w' are wider than
// the rest.
double TextWidth(const std::string& text) {
    // Starts from a small margin of 2: "LZ4" comes to 2 + 9.6 + 9.6 + 7 = 28.2.
    double width = 2;
    for (const char c : text) {
        // A character of several bytes is counted once, by its first byte.
        if ((static_cast<unsigned char>(c) & 0xC0) == 0x80) continue;  // inside a UTF-8 sequence
        width += (c >= 'A' && c <= 'Z') || c == '+' || c == 'm' || c == 'w' || c == '%' ? 9.6 : 7.0;
    }
    return width;
}

}  // namespace

// Finishes the tag that ShapePath left open. The tooltip is a child of the shape, so it shows when
// the pointer is on the mark.
void Marker(Svg& svg, bool decompress, double x, double y, const char* color, MarkShape shape,
            const std::string& tip) {
    ShapePath(svg, shape, x, y);
    if (decompress)
        svg << " fill=\"white\" stroke=\"" << color << "\" stroke-width=\"2\">";
    else
        svg << " fill=\"" << color << "\" stroke=\"white\" stroke-width=\"0.8\">";
    svg << "<title>" << XmlEscape(tip) << "</title>" << (shape == MarkShape::Circle ? "</circle>\n" : "</path>\n");
}

// One path makes the line and the upright caps at both ends. x0 must not be greater than x1, as
// they become the left and right of the box added to taken.
void IntervalBar(Svg& svg, double x0, double x1, double y, const char* color, std::vector<Box>& taken) {
    constexpr double kCap = kIntervalBarCap;
    svg << "<path class=\"interval\" d=\"M" << x0 << ' ' << y << " L" << x1 << ' ' << y << " M" << x0 << ' ' << y - kCap
        << " L" << x0 << ' ' << y + kCap << " M" << x1 << ' ' << y - kCap << " L" << x1 << ' ' << y + kCap
        << "\" fill=\"none\" stroke=\"" << color << "\" stroke-width=\"1.2\"/>\n";
    taken.push_back({x0, y - kCap, x1, y + kCap});
}

// Begins with a comma because it is appended to the mark's tooltip, and is empty without a timing.
// When no range of speeds can be had, the timing's own interval text stands in.
std::string IntervalTip(const CompareRow& row, bool decompress) {
    const auto& timing = decompress ? row.decompress : row.compress;
    if (!timing) return {};
    std::string tip;
    if (const auto bar = BarOf(row, decompress))
        tip = ", 95% interval " + Fixed(bar->low, 2) + "\xE2\x80\x93" + Fixed(bar->high, 2) + " MB/s";
    else
        tip = ", " + report::IntervalText(*timing);
    return timing->cpuClock ? tip + ", CPU time" : tip;
}

// The box reaches 11 above the baseline and 3 below it, so it is 14 high. DrawLabels relies on
// that 3 to get back from a box to its baseline.
Box TextBox(const std::string& text, double x, double baseline) {
    return {x, baseline - 11, x + TextWidth(text), baseline + 3};
}

// Draws back to front: the connecting line, the interval bars, then the marks. Each adds its box
// to taken, and the names are queued for DrawLabels, which has to run afterwards.
void DrawMarks(Svg& svg, const std::vector<CompareRow>& rows, const SpeedAxis& axis, const Panel& panel,
               const Palette& palette, std::vector<Box>& taken, std::vector<Label>& labels) {
    for (const CompareRow& row : rows) {
        if (PanelKey(row) != panel.file || !row.ratio) continue;
        const auto points = Speeds(row);
        if (points.empty()) continue;
        const char* color = palette.ColorOf(CodecFamily(row.codec));
        const MarkShape shape = StyleOf(row.codec).shape;
        const bool baseline = IsBaseline(row);
        // The baseline has no ratio to place it: it sits near the top, its marks whole inside the
        // frame with a clear gap.
        const double y = baseline ? panel.plotTop + kMarkReach + 5.5 : panel.YOf(*row.ratio);
        double left = HUGE_VAL, right = 0;
        for (const auto& [decompress, speed] : points) {
            left = std::min(left, axis.XOf(speed));
            right = std::max(right, axis.XOf(speed));
        }
        // One dashed line for each speed, over the full height, since the baseline can be compared
        // by speed alone.
        if (baseline) {
            for (const auto& [decompress, speed] : points)
                svg << "<line x1=\"" << axis.XOf(speed) << "\" y1=\"" << panel.plotTop << "\" x2=\"" << axis.XOf(speed)
                    << "\" y2=\"" << panel.plotBottom << "\" stroke=\"" << color
                    << "\" stroke-width=\"1.5\" stroke-dasharray=\"6 4\"/>\n";
        } else if (points.size() == 2) {
            // Faint, so that the intervals' bars along it stand out.
            svg << "<line x1=\"" << left << "\" y1=\"" << y << "\" x2=\"" << right << "\" y2=\"" << y << "\" stroke=\""
                << color << "\" stroke-opacity=\"0.25\" stroke-width=\"2\"/>\n";
            // As high as the line is reserved generously: 2 on either side of its middle.
            taken.push_back({left, y - 2, right, y + 2});
        }
        // The bars first, so that the marks sit on them; the name goes beyond them.
        double labelLeft = left, labelRight = right;
        for (const auto& [decompress, speed] : points)
            if (const auto bar = BarOf(row, decompress)) {
                // The bar's ends widen the label's span as well, since an interval can reach
                // beyond both marks.
                IntervalBar(svg, axis.XOf(bar->low), axis.XOf(bar->high), y, color, taken);
                labelLeft = std::min(labelLeft, axis.XOf(bar->low));
                labelRight = std::max(labelRight, axis.XOf(bar->high));
            }
        for (const auto& [decompress, speed] : points) {
            Marker(svg, decompress, axis.XOf(speed), y, color, shape,
                   row.codec + (baseline ? "" : ": ratio " + Fixed(*row.ratio, 4)) + ", " +
                       (decompress ? "decompress " : "compress ") + Fixed(speed, 2) + " MB/s" +
                       IntervalTip(row, decompress));
            // The shapes stay within 6 of their centre, and the 7 leaves room for the stroke
            // around them.
            taken.push_back({axis.XOf(speed) - 7, y - 7, axis.XOf(speed) + 7, y + 7});
        }
        labels.push_back({row.codec, color, labelLeft, labelRight, y});
    }
}

// Comes after all other drawing in the plot, since names are fitted around the boxes collected in
// taken.
void DrawLabels(Svg& svg, const Panel& panel, const std::vector<Label>& labels, std::vector<Box>& taken) {
    std::vector<LabelSpot> spots;
    for (const Label& label : labels) {
        // Measured at the origin because just the width and height are wanted; the position is for
        // PlaceLabels to find.
        const Box box = TextBox(label.text, 0, 0);
        spots.push_back({label.left, label.right, label.y, label.reach, box.x1 - box.x0, box.y1 - box.y0});
    }
    // Set in by 2 from the frame, so that a name does not touch it.
    const Box area{kLeft + 2, panel.plotTop + 2, panel.plotRight - 2, panel.plotBottom - 2};
    const auto placed = PlaceLabels(spots, taken, area);
    for (std::size_t i = 0; i < labels.size(); ++i) {
        // placed runs parallel to labels. A name that got no spot is left out, though a mark still
        // tells its codec in the tooltip.
        if (!placed[i]) continue;
        // Adds the name's own box, so that whatever is placed next with the same list knows of it.
        // Below, the text goes at y1 - 3, which undoes the 3 that TextBox adds under the baseline.
        taken.push_back(*placed[i]);
        // A white halo keeps the text readable over the grid and the curves.
        svg << "<text x=\"" << placed[i]->x0 << "\" y=\"" << placed[i]->y1 - 3 << "\" fill=\"" << labels[i].color
            << "\" font-size=\"11\" stroke=\"white\" stroke-width=\"3\" paint-order=\"stroke\">"
            << XmlEscape(labels[i].text) << "</text>\n";
    }
}

}  // namespace bb::report
