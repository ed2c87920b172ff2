// The chart's marks: each codec's compress and decompress speed at its ratio, and its label.
#include <algorithm>
#include <cmath>

#include "report/chart_parts.h"

namespace bb::report {

void Marker(Svg& svg, bool decompress, double x, double y, const char* color, const std::string& tip) {
    if (decompress) {
        svg << "<path d=\"M" << x << ' ' << y - 6 << " L" << x + 5.5 << ' ' << y + 4 << " L" << x - 5.5 << ' ' << y + 4
            << " Z\" fill=\"white\" stroke=\"" << color << "\" stroke-width=\"2\">";
    } else {
        svg << "<circle cx=\"" << x << "\" cy=\"" << y << "\" r=\"5\" fill=\"" << color << "\">";
    }
    svg << "<title>" << XmlEscape(tip) << "</title>" << (decompress ? "</path>\n" : "</circle>\n");
}

void DrawMarks(Svg& svg, const std::vector<CompareRow>& rows, const SpeedAxis& axis, const Panel& panel,
               const Palette& palette, std::vector<Box>& taken, std::vector<Label>& labels) {
    for (const CompareRow& row : rows) {
        if (PanelKey(row) != panel.file || !row.ratio) continue;
        const auto points = Speeds(row);
        if (points.empty()) continue;
        const char* color = palette.ColorOf(CodecFamily(row.codec));
        const bool baseline = IsBaseline(row);
        // The baseline has no ratio to place it: it sits near the top, its marks whole inside the
        // frame with a clear gap.
        const double y = baseline ? panel.plotTop + kMarkReach + 5.5 : panel.YOf(*row.ratio);
        double left = HUGE_VAL, right = 0;
        for (const auto& [decompress, speed] : points) {
            left = std::min(left, axis.XOf(speed));
            right = std::max(right, axis.XOf(speed));
        }
        if (baseline) {
            for (const auto& [decompress, speed] : points)
                svg << "<line x1=\"" << axis.XOf(speed) << "\" y1=\"" << panel.plotTop << "\" x2=\"" << axis.XOf(speed)
                    << "\" y2=\"" << panel.plotBottom << "\" stroke=\"" << color
                    << "\" stroke-width=\"1.5\" stroke-dasharray=\"6 4\"/>\n";
        } else if (points.size() == 2) {
            svg << "<line x1=\"" << left << "\" y1=\"" << y << "\" x2=\"" << right << "\" y2=\"" << y << "\" stroke=\""
                << color << "\" stroke-opacity=\"0.45\" stroke-width=\"2\"/>\n";
            taken.push_back({left, y - 2, right, y + 2});
        }
        for (const auto& [decompress, speed] : points) {
            Marker(svg, decompress, axis.XOf(speed), y, color,
                   row.codec + (baseline ? "" : ": ratio " + Fixed(*row.ratio, 4)) + ", " +
                       (decompress ? "decompress " : "compress ") + Fixed(speed, 2) + " MB/s");
            taken.push_back({axis.XOf(speed) - 7, y - 7, axis.XOf(speed) + 7, y + 7});
        }
        labels.push_back({row.codec, color, left, right, y});
    }
}

void DrawLabels(Svg& svg, const Panel& panel, const std::vector<Label>& labels, std::vector<Box>& taken) {
    for (const Label& label : labels) {
        const double width = 8.2 * static_cast<double>(DisplayWidth(label.text)) + 2;  // bold, a little wide
        const auto fits = [&](const Box& b) {
            return b.x0 >= kLeft + 2 && b.x1 <= panel.plotRight - 2 && b.y0 >= panel.plotTop + 1 &&
                   b.y1 <= panel.plotBottom - 1 &&
                   std::none_of(taken.begin(), taken.end(), [&](const Box& t) { return t.Overlaps(b); });
        };
        Box chosen{label.right + 9, label.y - 8, label.right + 9 + width, label.y + 5};
        bool found = false;
        for (int step = 0; step <= 8 && !found; ++step) {
            const double dy = (step % 2 == 1 ? -1 : 1) * 13.0 * ((step + 1) / 2);
            for (const double x0 : {label.right + 9, label.left - 9 - width}) {
                const Box b{x0, label.y - 8 + dy, x0 + width, label.y + 5 + dy};
                if (fits(b)) {
                    chosen = b;
                    found = true;
                    break;
                }
            }
        }
        taken.push_back(chosen);
        // A label moved off its line gets a thin leader back to it.
        const double textY = chosen.y1 - 2;
        if (std::fabs(textY - 4 - label.y) > 6) {
            const double ax = chosen.x0 > label.right ? label.right + 4 : label.left - 4;
            const double bx = chosen.x0 > label.right ? chosen.x0 - 1 : chosen.x1 + 1;
            svg << "<line x1=\"" << ax << "\" y1=\"" << label.y << "\" x2=\"" << bx << "\" y2=\"" << textY - 4
                << "\" stroke=\"" << label.color << "\" stroke-width=\"0.8\"/>\n";
        }
        svg << "<text x=\"" << chosen.x0 << "\" y=\"" << textY << "\" fill=\"" << label.color
            << "\" font-weight=\"bold\">" << XmlEscape(label.text) << "</text>\n";
    }
}

}  // namespace bb::report
