// The chart's lines: each codec's curve through its levels, and the Pareto front.
#include <algorithm>
#include <map>

#include "report/chart_parts.h"

namespace bb::report {
namespace {

// Joins the points in the order given, so sorting is the caller's task. A single point makes no
// line and is left out.
void Polyline(Svg& svg, const std::vector<std::pair<double, double>>& points, const char* color, const char* extra) {
    if (points.size() < 2) return;
    svg << "<polyline fill=\"none\" stroke=\"" << color << "\" " << extra << " points=\"";
    for (const auto& [x, y] : points) svg << x << ',' << y << ' ';
    svg << "\"/>\n";
}

}  // namespace

void DrawCurves(Svg& svg, const std::vector<CompareRow>& rows, const SpeedAxis& axis, const Panel& panel,
                const Palette& palette) {
    // Compression and decompression are handled in separate passes, each with its own curves and
    // its own front.
    for (const bool decompress : {false, true}) {
        const auto speedOf = [&](const CompareRow& r) { return decompress ? r.decompressMBps : r.compressMBps; };
        std::map<std::string, std::vector<const CompareRow*>> levels;
        std::vector<std::pair<double, double>> front;
        for (const CompareRow& row : rows) {
            // The test for a speed above 0 has to come before XOf, which takes its logarithm.
            if (PanelKey(row) != panel.file || !row.ratio || !speedOf(row) || *speedOf(row) <= 0 || IsBaseline(row))
                continue;
            // A row can go to both: its codec family's curve if it has a level, and the front if
            // it is marked as being on it.
            if (row.level) levels[CodecFamily(row.codec)].push_back(&row);
            if (decompress ? row.paretoDecompress : row.paretoCompress)
                front.emplace_back(axis.XOf(*speedOf(row)), panel.YOf(*row.ratio));
        }
        // Sorted by level and not by speed, so a curve can turn back where a higher level happens
        // to be faster. The lists hold just rows with a level, which the comparison relies on.
        for (auto& [family, list] : levels) {
            std::sort(list.begin(), list.end(),
                      [](const CompareRow* a, const CompareRow* b) { return *a->level < *b->level; });
            std::vector<std::pair<double, double>> points;
            for (const CompareRow* r : list) points.emplace_back(axis.XOf(*speedOf(*r)), panel.YOf(*r->ratio));
            Polyline(svg, points, palette.ColorOf(family),
                     decompress ? "stroke-width=\"1\" stroke-dasharray=\"3 2\"" : "stroke-width=\"1.2\"");
        }
        // The front is joined from left to right, whatever the order of the rows.
        std::sort(front.begin(), front.end());
        Polyline(svg, front, "#555555", "stroke-width=\"1\" stroke-dasharray=\"8 3 2 3\" stroke-opacity=\"0.8\"");
    }
}

}  // namespace bb::report
