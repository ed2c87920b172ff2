// The chart's legend: a colour and shape per codec (or a colour per run), the baseline's dashes,
// what filled and hollow marks stand for, and what the bars are.
#include <algorithm>

#include "report/chart_parts.h"

namespace bb::report {
namespace {

// Runs, few and in the order given, take colours by their place: sixteen before any repeats.
constexpr const char* kPalette[] = {"#1f77b4", "#d62728", "#2ca02c", "#ff7f0e", "#9467bd", "#8c564b",
                                    "#e377c2", "#17becf", "#7f7f7f", "#bcbd22", "#393b79", "#637939",
                                    "#ad494a", "#3182bd", "#e6550d", "#31a354"};

}  // namespace

const char* Palette::ColorOf(const std::string& codec) const {
    if (!byRun) return StyleOf(codec).color;
    const auto at = std::find(codecs.begin(), codecs.end(), codec) - codecs.begin();
    return kPalette[static_cast<std::size_t>(at) % std::size(kPalette)];
}

void DrawLegend(Svg& svg, const Panel& panel, const Palette& palette) {
    const std::string_view baseline = MemcpyCodec().name;
    const double lx = panel.plotRight + 22;
    double ly = panel.plotTop + 8;
    // Rows of 18 while they fit the panel; closer, in a smaller type, for many codecs, so that the
    // legend never runs into the next panel.
    const double room = panel.top + kPanelHeight - 8 - ly;
    // The marks' key after the names, the bars' two lines, the ring's one.
    const double keys = (palette.bars ? 5.5 : 3.5) + (palette.chosen ? 1 : 0);
    const double step = std::clamp(room / (static_cast<double>(palette.codecs.size()) + keys), 11.0, 18.0);
    svg << "<text x=\"" << lx << "\" y=\"" << ly << "\" font-weight=\"bold\">" << XmlEscape(palette.heading)
        << "</text>\n<g font-size=\"" << (step < 16 ? "10" : "12") << "\">\n";
    for (const std::string& codec : palette.codecs) {
        ly += step;
        if (codec == baseline)
            svg << "<line x1=\"" << lx + 6 << "\" y1=\"" << ly - 11 << "\" x2=\"" << lx + 6 << "\" y2=\"" << ly + 3
                << "\" stroke=\"" << palette.ColorOf(codec) << "\" stroke-width=\"1.5\" stroke-dasharray=\"4 2\"/>\n";
        else if (palette.byRun)
            svg << "<rect x=\"" << lx << "\" y=\"" << ly - 10 << "\" width=\"12\" height=\"12\" fill=\""
                << palette.ColorOf(codec) << "\"/>\n";
        else
            Marker(svg, false, lx + 6, ly - 4, palette.ColorOf(codec), StyleOf(codec).shape, codec);
        svg << "<text x=\"" << lx + 18 << "\" y=\"" << ly << "\">" << XmlEscape(codec)
            << (codec == baseline ? " (baseline)" : "") << "</text>\n";
    }
    ly += step * 1.5;
    if (panel.endToEnd) {
        // One mark per row: its time end to end, and a line where the bytes are sent as they are.
        Marker(svg, false, lx + 6, ly - 4, "#333333", MarkShape::Circle, "end to end");
        svg << "<text x=\"" << lx + 18 << "\" y=\"" << ly << "\">end to end</text>\n";
        ly += step;
        svg << "<line x1=\"" << lx + 6 << "\" y1=\"" << ly - 11 << "\" x2=\"" << lx + 6 << "\" y2=\"" << ly + 3
            << "\" stroke=\"#999999\" stroke-width=\"1.5\" stroke-dasharray=\"2 3\"/>\n"
            << "<text x=\"" << lx + 18 << "\" y=\"" << ly << "\">sent as is</text>\n";
    } else {
        Marker(svg, false, lx + 6, ly - 4, "#333333", MarkShape::Circle, "compress");
        svg << "<text x=\"" << lx + 18 << "\" y=\"" << ly << "\">compress (filled)</text>\n";
        ly += step;
        Marker(svg, true, lx + 6, ly - 4, "#333333", MarkShape::Circle, "decompress");
        svg << "<text x=\"" << lx + 18 << "\" y=\"" << ly << "\">decompress (hollow)</text>\n";
    }
    ly += step;
    svg << "<line x1=\"" << lx - 2 << "\" y1=\"" << ly - 4 << "\" x2=\"" << lx + 14 << "\" y2=\"" << ly - 4
        << "\" stroke=\"#555555\" stroke-dasharray=\"8 3 2 3\"/>\n"
        << "<text x=\"" << lx + 18 << "\" y=\"" << ly << "\">Pareto front</text>\n";
    if (palette.chosen) {
        ly += step;
        ChosenRing(svg, lx + 6, ly - 4, "the choice", 6.5);
        svg << "<text x=\"" << lx + 18 << "\" y=\"" << ly << "\">chosen</text>\n";
    }
    if (palette.bars) {
        // The note is wider than the legend: its two halves on two lines.
        ly += step;
        std::vector<Box> unused;
        IntervalBar(svg, lx - 2, lx + 14, ly - 4, "#333333", unused);
        const std::string_view note = kIntervalBarsNote;
        const std::size_t cut = note.find(" of ");
        svg << "<text x=\"" << lx + 18 << "\" y=\"" << ly << "\">" << note.substr(0, cut) << "</text>\n"
            << "<text x=\"" << lx + 18 << "\" y=\"" << ly + step << "\">" << note.substr(cut + 1) << "</text>\n";
    }
    svg << "</g>\n</g>\n";
}

}  // namespace bb::report
