// The pieces the chart is drawn from: the SVG writer, the speed axis shared by the panels, one
// file's panel with its ratio axis, the codecs' colours, and the drawing of axes, marks, labels
// and legend.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "bench/measure.h"
#include "bench/series.h"
#include "report/text.h"

namespace bb::report {

class Svg {
public:
    std::string text;
    Svg& operator<<(std::string_view s) {
        text += s;
        return *this;
    }
    Svg& operator<<(const char* s) { return *this << std::string_view(s); }
    Svg& operator<<(const std::string& s) { return *this << std::string_view(s); }
    Svg& operator<<(char c) {
        text += c;
        return *this;
    }
    // Coordinates: one decimal is finer than any screen.
    Svg& operator<<(double v) {
        text += Fixed(v, 1);
        return *this;
    }
    template <class T>
    Svg& operator<<(T) = delete;
};

constexpr double kWidth = 960, kPanelHeight = 440;
constexpr double kLeft = 78, kRight = 190, kTop = 58, kBottom = 62;
constexpr double kPlotWidth = kWidth - kLeft - kRight, kPlotHeight = kPanelHeight - kTop - kBottom;

struct Box {
    double x0, y0, x1, y1;
    bool Overlaps(const Box& o) const { return x0 < o.x1 && o.x0 < x1 && y0 < o.y1 && o.y0 < y1; }
};

// The memcpy baseline has no ratio worth plotting: it is drawn as vertical lines at its speeds.
bool IsBaseline(const CompareRow& row);
// The panel a row is drawn in: its file, with its block size and threads where it has them.
std::string PanelKey(const CompareRow& row);
// A row's measured speeds as (decompress?, MB/s).
std::vector<std::pair<bool, double>> Speeds(const CompareRow& row);

// Speeds share one log axis across the panels, whole decades wide.
struct SpeedAxis {
    int lowExp, highExp;
    double XOf(double speed) const;
};
SpeedAxis SpeedAxisFor(const std::vector<CompareRow>& rows);

// One file's panel: its place in the document and its ratio axis, which each file has to itself.
struct Panel {
    std::string file;
    std::int64_t sourceBytes;
    double top, plotTop, plotBottom, plotRight;
    double ratioTop, ratioStep;
    int ratioDecimals;
    double YOf(double ratio) const { return plotTop + (1 - ratio / ratioTop) * kPlotHeight; }
};
Panel PanelFor(const std::vector<CompareRow>& rows, const std::string& file, std::size_t index);

// Colours by codec (or by run), in the order they first appear, the same in every panel.
struct Palette {
    std::vector<std::string> codecs;
    std::string heading = "codec";  // the legend's title over the names
    const char* ColorOf(const std::string& codec) const;
};

struct Label {
    std::string text;
    const char* color;
    double left, right, y;
};

// How far a mark reaches above its centre: the triangle's apex 6 up, plus the mitred tip of its
// 2-wide stroke (about 2.1).
constexpr double kMarkReach = 8.5;
// A compress (disc) or decompress (hollow triangle) mark with its tooltip.
// The document's opening: its size for this many panels (one at least), a white ground, and "no
// results" when there are none.
void OpenChart(Svg& svg, std::size_t panels);
void Marker(Svg& svg, bool decompress, double x, double y, const char* color, const std::string& tip);
// The panel's title, grid, tick labels, frame and axis titles.
void DrawAxes(Svg& svg, const SpeedAxis& axis, const Panel& panel);
// Per phase, each codec's levels joined in level order (its curve), and the Pareto front as a
// dashed line through the rows on it.
void DrawCurves(Svg& svg, const std::vector<CompareRow>& rows, const SpeedAxis& axis, const Panel& panel,
                const Palette& palette);
// The file's marks; the boxes they cover go to taken and each codec's label to labels.
void DrawMarks(Svg& svg, const std::vector<CompareRow>& rows, const SpeedAxis& axis, const Panel& panel,
               const Palette& palette, std::vector<Box>& taken, std::vector<Label>& labels);
// Each label where it covers neither a mark nor another label, with a leader when moved off its line.
void DrawLabels(Svg& svg, const Panel& panel, const std::vector<Label>& labels, std::vector<Box>& taken);
void DrawLegend(Svg& svg, const Panel& panel, const Palette& palette);

}  // namespace bb::report
