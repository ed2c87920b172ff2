/*
 * Draws two SVG charts of ratio against speed, one for a compare table and one that lays several
 * runs over each other. Both first settle the panels, the palette and the axis from all the rows,
 * then draw panel by panel through the report helpers. Within a panel the order matters: marks
 * come first and record the boxes they cover, labels are only gathered meanwhile, and they are
 * placed once the boxes are known. The legend closes each panel.
 */
#include "report/chart.h"

#include <algorithm>
#include <cmath>

#include "bench/choose.h"
#include "bench/series.h"
#include "report/chart_parts.h"
#include "report/choice_words.h"

namespace bb {

std::string CompareChartSvg(const std::vector<CompareRow>& rows, double linkMbps, std::optional<std::size_t> winner) {
    using namespace report;
    // Panels in the order the files first appear; with a link, each file's end-to-end panel after
    // its speeds' where some row of it has the figures.
    std::vector<std::string> files;
    Palette palette;
    // The linear searches drop duplicates while keeping first-seen order, which a sorted set would
    // lose.
    for (const CompareRow& row : rows) {
        if (std::find(files.begin(), files.end(), PanelKey(row)) == files.end()) files.push_back(PanelKey(row));
        if (std::find(palette.codecs.begin(), palette.codecs.end(), CodecFamily(row.codec)) == palette.codecs.end())
            palette.codecs.push_back(CodecFamily(row.codec));
        // Set once some row with a ratio has an interval bar in either direction; a row without a
        // ratio has no height to draw one at.
        palette.bars = palette.bars || (row.ratio && (BarOf(row, false) || BarOf(row, true)));
    }
    // The flag marks an end-to-end panel. Files a and b, where only a has end-to-end figures
    // beyond its baseline rows, give three panels: (a, false), (a, true), (b, false).
    std::vector<std::pair<std::string, bool>> panels;
    for (const std::string& file : files) {
        panels.emplace_back(file, false);
        if (std::any_of(rows.begin(), rows.end(), [&](const CompareRow& r) {
                return PanelKey(r) == file && r.ratio && !IsBaseline(r) && EndToEndOf(r, linkMbps);
            }))
            panels.emplace_back(file, true);
    }
    // An index past the rows counts as no choice, which also keeps rows[*winner] below in range.
    palette.chosen = winner && *winner < rows.size();
    // Both axes are taken over all the rows, not one panel's, so panels of the same kind share a
    // scale and can be compared by eye.
    const SpeedAxis axis = SpeedAxisFor(rows);
    const SpeedAxis timeAxis = linkMbps > 0 ? EndToEndAxisFor(rows, linkMbps) : axis;

    Svg svg;
    OpenChart(svg, panels.size());
    for (std::size_t p = 0; p < panels.size(); ++p) {
        // p counts panels, not files, so an end-to-end panel takes a place of its own.
        Panel panel = PanelFor(rows, panels[p].first, p);
        panel.endToEnd = panels[p].second;
        if (panel.endToEnd) panel.titleNote = ", end to end over " + RateText(linkMbps);
        const SpeedAxis& x = panel.endToEnd ? timeAxis : axis;
        DrawAxes(svg, x, panel);
        // Marks first, then labels where they cover neither a mark nor another label.
        std::vector<Box> taken;
        std::vector<Label> labels;
        if (panel.endToEnd) {
            DrawEndToEndMarks(svg, rows, x, panel, palette, linkMbps, taken, labels);
        } else {
            DrawCurves(svg, rows, x, panel, palette);
            DrawMarks(svg, rows, x, panel, palette, taken, labels);
        }
        // This belongs between the marks and DrawLabels: it works with the boxes taken so far, and
        // the chosen label's wider reach must be set before labels are placed.
        if (palette.chosen) {
            DrawChosen(svg, rows[*winner], x, panel, linkMbps, taken);
            // The chosen row's name clear of its rings.
            for (Label& label : labels)
                if (label.text == rows[*winner].codec && PanelKey(rows[*winner]) == panel.file)
                    label.reach = kChosenRing + 2;
        }
        DrawLabels(svg, panel, labels, taken);
        DrawLegend(svg, panel, palette);
    }
    svg << "</svg>\n";
    // A member is not moved by a plain return, so std::move saves copying the whole document.
    return std::move(svg.text);
}

}  // namespace bb

namespace bb {

namespace {

// The front as compare marks it, among one run's rows of a panel: each point's x on the axis and
// its row, left to right.
std::vector<std::pair<double, const CompareRow*>> RunFront(const std::vector<const CompareRow*>& mine, bool decompress,
                                                           const report::SpeedAxis& axis) {
    // Rows without a speed above zero in this direction are left out. ranked and points grow
    // together, so index i means the same row in both and in onFront. The ratio is read unchecked,
    // so callers must pass only rows that have one.
    std::vector<const CompareRow*> ranked;
    std::vector<FrontPoint> points;
    for (const CompareRow* row : mine)
        if (const auto speed = decompress ? row->decompressMBps : row->compressMBps; speed && *speed > 0) {
            ranked.push_back(row);
            points.push_back({*speed, *row->ratio});
        }
    const std::vector<bool> onFront = ParetoFront(points);
    std::vector<std::pair<double, const CompareRow*>> front;
    for (std::size_t i = 0; i < ranked.size(); ++i)
        if (onFront[i])
            front.emplace_back(axis.XOf(*(decompress ? ranked[i]->decompressMBps : ranked[i]->compressMBps)),
                               ranked[i]);
    // The front comes out in the order of the rows; sorting by x keeps the polyline from doubling
    // back.
    std::sort(front.begin(), front.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    return front;
}

}  // namespace

std::string RunsChartSvg(const RunsTable& table) {
    using namespace report;
    // The rows that can be drawn, and which run each is from. The fronts are drawn per panel, so
    // they are found here: a run's own marks span its panels (every block size of a file).
    std::vector<CompareRow> rows;
    // Parallel to rows: runOf[i] is the index in table.labels of the run that rows[i] came from. A
    // line with cells for runs 0 and 2 but none for run 1 adds two rows, and 0 and 2 here.
    std::vector<std::size_t> runOf;
    std::vector<std::string> files;
    for (const auto* lines : {&table.shared, &table.partial})
        for (const RunsTable::Line& line : *lines)
            for (std::size_t r = 0; r < line.cells.size(); ++r) {
                const auto& cell = line.cells[r];
                // A run may have no cell on a line. The ratio test also lets the code below,
                // RunFront included, read ratios unchecked.
                if (!cell || !cell->ratio || IsBaseline(*cell) || Speeds(*cell).empty()) continue;
                rows.push_back(*cell);
                runOf.push_back(r);
                if (std::find(files.begin(), files.end(), PanelKey(*cell)) == files.end())
                    files.push_back(PanelKey(*cell));
            }
    Palette palette;
    // Colours stand for runs here, not codecs, so the run labels fill the palette's list and
    // ColorOf is asked for a label below.
    palette.codecs = table.labels;
    palette.heading = "run";
    palette.byRun = true;
    palette.bars = std::any_of(rows.begin(), rows.end(),
                               [](const CompareRow& row) { return BarOf(row, false) || BarOf(row, true); });
    const SpeedAxis axis = SpeedAxisFor(rows);

    Svg svg;
    OpenChart(svg, files.size());
    for (std::size_t f = 0; f < files.size(); ++f) {
        const Panel panel = PanelFor(rows, files[f], f);
        DrawAxes(svg, axis, panel);
        std::vector<Box> taken;
        std::vector<Label> labels;
        for (std::size_t r = 0; r < table.labels.size(); ++r) {
            // The pointers into rows stay valid because rows no longer grows once the loops above
            // are done.
            std::vector<const CompareRow*> mine;
            for (std::size_t i = 0; i < rows.size(); ++i)
                if (runOf[i] == r && PanelKey(rows[i]) == panel.file) mine.push_back(&rows[i]);
            const char* color = palette.ColorOf(table.labels[r]);
            for (const bool decompress : {false, true}) {
                const auto front = RunFront(mine, decompress, axis);
                // A line needs two points; a front of one row still gets its mark below.
                // Decompress lines are dashed, compress lines solid.
                if (front.size() >= 2) {
                    svg << "<polyline fill=\"none\" stroke=\"" << color << "\" stroke-width=\"1.5\""
                        << (decompress ? " stroke-dasharray=\"4 2\"" : "") << " points=\"";
                    for (const auto& [x, row] : front) svg << x << ',' << panel.YOf(*row->ratio) << ' ';
                    svg << "\"/>\n";
                }
                for (const auto& point : front) {
                    // Named, not bound: a lambda below takes them, which clang 14 refuses of bindings.
                    const double x = point.first;
                    const auto& row = point.second;
                    // RunFront kept only rows with a speed in this direction, so the dereference
                    // holds.
                    const double speed = decompress ? *row->decompressMBps : *row->compressMBps;
                    const double y = panel.YOf(*row->ratio);
                    if (const auto bar = BarOf(*row, decompress))
                        IntervalBar(svg, axis.XOf(bar->low), axis.XOf(bar->high), y, color, taken);
                    Marker(svg, decompress, x, y, color, StyleOf(row->codec).shape,
                           table.labels[r] + ": " + row->codec + ", ratio " + Fixed(*row->ratio, 4) + ", " +
                               Fixed(speed, 1) + " MB/s " + (decompress ? "decompress" : "compress") +
                               IntervalTip(*row, decompress));
                    // The mark's box reaches 7 units each way: a mark at (100, 50) takes (93, 43)
                    // to (107, 57).
                    taken.push_back({x - 7, y - 7, x + 7, y + 7});
                    // Runs that measured the same figures draw one mark over another: one name
                    // for them.
                    if (std::none_of(labels.begin(), labels.end(), [&](const Label& l) {
                            // The same codec less than 2 units away on both axes shares a name,
                            // across runs and directions alike. At equal heights, marks at x 100
                            // and 101.5 get one label, while 100 and 102 get two.
                            return l.text == row->codec && std::fabs(l.left - x) < 2 && std::fabs(l.y - y) < 2;
                        }))
                        labels.push_back({row->codec, color, x, x, y});
                }
            }
        }
        DrawLabels(svg, panel, labels, taken);
        DrawLegend(svg, panel, palette);
    }
    svg << "</svg>\n";
    return std::move(svg.text);
}

}  // namespace bb
