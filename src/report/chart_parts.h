// The pieces the chart is drawn from: the SVG writer, the speed axis shared by the panels, one
// file's panel with its ratio axis, the codecs' colours, and the drawing of axes, marks, labels
// and legend.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "bench/measure.h"
#include "bench/series.h"
#include "report/chart_style.h"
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

using Box = LabelBox;

// The memcpy baseline has no ratio worth plotting: it is drawn as vertical lines at its speeds.
bool IsBaseline(const CompareRow& row);
// The panel a row is drawn in: its file, with its block size and threads where it has them.
std::string PanelKey(const CompareRow& row);
// A row's measured speeds as (decompress?, MB/s).
std::vector<std::pair<bool, double>> Speeds(const CompareRow& row);
// The interval of a row's speed in a phase, MB/s (none: no bar).
std::optional<SpeedRange> BarOf(const CompareRow& row, bool decompress);

// Speeds share one log axis across the panels, whole decades wide, every labelStep-th decade named
// (both ends among them). The end-to-end panels share one of seconds (lower is better).
struct SpeedAxis {
    int lowExp, highExp, labelStep;
    bool seconds = false;
    double XOf(double speed) const;
};
// The decades from lowest to highest (figures above 0), widened to named ones.
SpeedAxis LogAxis(double lowest, double highest);
SpeedAxis SpeedAxisFor(const std::vector<CompareRow>& rows);
SpeedAxis EndToEndAxisFor(const std::vector<CompareRow>& rows, double linkMbps);

// One file's panel: its place in the document and its ratio axis, which each file has to itself,
// fitted to its ratios.
struct Panel {
    std::string file;
    std::int64_t sourceBytes;
    double top, plotTop, plotBottom, plotRight;
    RatioAxis ratio;
    bool endToEnd = false;    // ratio against the time end to end over the link, not against speed
    std::string titleNote{};  // after the file in the title: ", end to end over 100 Mbit/s"
    double YOf(double r) const { return plotTop + (1 - (r - ratio.low) / (ratio.high - ratio.low)) * kPlotHeight; }
};
Panel PanelFor(const std::vector<CompareRow>& rows, const std::string& file, std::size_t index);

// The legend's entries: codec families, each in its own colour and shape (StyleOf), or runs, each
// in a colour by its place in the list (the runs as given), in the order they first appear.
struct Palette {
    std::vector<std::string> codecs;
    std::string heading = "codec";  // the legend's title over the names
    bool byRun = false;
    bool bars = false;  // some point has its interval's bar: the legend says what the bars are
    bool chosen = false;  // a row is marked as the choice: the legend says what the ring is
    const char* ColorOf(const std::string& codec) const;
};

struct Label {
    std::string text;
    const char* color;
    double left, right, y;
    double reach = 7;  // how far from the marks the label keeps (a ring around them is wider)
};

// How far a mark reaches from its centre: the largest shape's 6, plus the mitred tip of a hollow
// mark's 2-wide stroke (about 2.1).
constexpr double kMarkReach = 8.5;
// The document's opening: its size for this many panels (one at least), a white ground, and "no
// results" when there are none.
void OpenChart(Svg& svg, std::size_t panels);
// A mark of the codec's shape with its tooltip: filled for compress, hollow for decompress.
void Marker(Svg& svg, bool decompress, double x, double y, const char* color, MarkShape shape, const std::string& tip);
// The bar of a speed's interval from x0 to x1 at height y, thin, with small caps, under its mark;
// the box it covers goes to taken.
void IntervalBar(Svg& svg, double x0, double x1, double y, const char* color, std::vector<Box>& taken);
// The figures of a mark's hover text after its speed: the interval, and the clock when CPU time.
std::string IntervalTip(const CompareRow& row, bool decompress);
// The box a label's text takes, its baseline at y.
Box TextBox(const std::string& text, double x, double baseline);
// The panel's title, grid, tick labels, frame and axis titles.
void DrawAxes(Svg& svg, const SpeedAxis& axis, const Panel& panel);
// Per phase, each codec's levels joined in level order (its curve), and the Pareto front as a
// dashed line through the rows on it.
void DrawCurves(Svg& svg, const std::vector<CompareRow>& rows, const SpeedAxis& axis, const Panel& panel,
                const Palette& palette);
// The file's marks; the boxes they cover go to taken and each codec's label to labels.
void DrawMarks(Svg& svg, const std::vector<CompareRow>& rows, const SpeedAxis& axis, const Panel& panel,
               const Palette& palette, std::vector<Box>& taken, std::vector<Label>& labels);
// Each label where it covers neither a mark nor another label and stays inside the plot (PlaceLabels);
// left out where no place fits.
void DrawLabels(Svg& svg, const Panel& panel, const std::vector<Label>& labels, std::vector<Box>& taken);
void DrawLegend(Svg& svg, const Panel& panel, const Palette& palette);

// The end-to-end panel's marks: each row at its time end to end over the link (with the bar of
// that time's interval) and its ratio; the baseline, and sending the bytes as they are, as
// vertical lines; the front of ratio against time.
void DrawEndToEndMarks(Svg& svg, const std::vector<CompareRow>& rows, const SpeedAxis& axis, const Panel& panel,
                       const Palette& palette, double linkMbps, std::vector<Box>& taken, std::vector<Label>& labels);
// A ring around each of the chosen row's marks in the panel.
void DrawChosen(Svg& svg, const CompareRow& row, const SpeedAxis& axis, const Panel& panel, double linkMbps,
                std::vector<Box>& taken);
// The ring that marks the chosen row, about (x, y): around a mark, clear of its reach.
constexpr double kChosenRing = 10;
void ChosenRing(Svg& svg, double x, double y, const std::string& tip, double radius = kChosenRing);

}  // namespace bb::report
