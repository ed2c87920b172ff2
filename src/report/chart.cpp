#include "report/chart.h"

#include <algorithm>
#include <cmath>

#include "report/chart_parts.h"

namespace bb {

std::string CompareChartSvg(const std::vector<CompareRow>& rows) {
    using namespace report;
    // Panels in the order the files first appear.
    std::vector<std::string> files;
    Palette palette;
    for (const CompareRow& row : rows) {
        if (std::find(files.begin(), files.end(), PanelKey(row)) == files.end()) files.push_back(PanelKey(row));
        if (std::find(palette.codecs.begin(), palette.codecs.end(), Family(row.codec)) == palette.codecs.end())
            palette.codecs.push_back(Family(row.codec));
    }
    const SpeedAxis axis = SpeedAxisFor(rows);

    const double height = kPanelHeight * static_cast<double>(std::max<std::size_t>(files.size(), 1));
    Svg svg;
    svg << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << kWidth << "\" height=\"" << height
        << "\" viewBox=\"0 0 " << kWidth << ' ' << height
        << "\" font-family=\"DejaVu Sans, Helvetica, Arial, sans-serif\" font-size=\"12\">\n"
        << "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n";
    if (files.empty())
        svg << "<text x=\"" << kWidth / 2 << "\" y=\"" << kPanelHeight / 2
            << "\" text-anchor=\"middle\">no results</text>\n";

    for (std::size_t f = 0; f < files.size(); ++f) {
        const Panel panel = PanelFor(rows, files[f], f);
        DrawAxes(svg, axis, panel);
        // Marks first, then labels where they cover neither a mark nor another label.
        std::vector<Box> taken;
        std::vector<Label> labels;
        DrawCurves(svg, rows, axis, panel, palette);
        DrawMarks(svg, rows, axis, panel, palette, taken, labels);
        DrawLabels(svg, panel, labels, taken);
        DrawLegend(svg, panel, palette);
    }
    svg << "</svg>\n";
    return std::move(svg.text);
}

}  // namespace bb
