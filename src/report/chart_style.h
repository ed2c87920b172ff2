// What the report's SVG chart and the workbench's chart draw alike: each codec's colour and mark
// shape, the ratio axis fitted to the figures, how many decades the speed axis names, where the
// marks' labels go, and the bar of a speed's interval.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bench/measure.h"
#include "bench/statistics.h"

namespace bb {

enum class MarkShape { Circle, Square, Diamond, Triangle, Pentagon, Star };

// A codec's look, taken from its name alone, so that it is the same in every run, page and
// window whatever else is drawn beside it: the colour from its family (the name without level and
// filter; the catalogue's families each have a colour of their own), the shape from its filter or
// dictionary ("+shuffle" a square, "+bitshuffle" a diamond, "+delta" a triangle, a dictionary a
// pentagon, anything else a star), none a circle. Blosc's own "-shuffleN" and "-bitshuffleN"
// variants take the shapes of the filters.
struct CodecStyle {
    const char* color;  // "#rrggbb"
    MarkShape shape;
};
CodecStyle StyleOf(std::string_view codec);

// The ratio axis over the figures from lowest to highest: a margin around them, round ticks (1, 2,
// 2.5 or 5 times a power of ten), at most eight intervals, never below 0; written with the decimals
// the step needs. Figures that are not finite or beyond 1e30 give the axis of 0..1 or of up to 1e30.
struct RatioAxis {
    double low = 0;
    double high = 1;
    double step = 0.2;
    int intervals = 5;
    int decimals = 1;
};
RatioAxis FitRatioAxis(double lowest, double highest);

// Every how many decades a log axis over this many names one, so that it names ten at most.
int DecadeLabelStep(int decades);

struct LabelBox {
    double x0, y0, x1, y1;
    bool Overlaps(const LabelBox& o) const { return x0 < o.x1 && o.x0 < x1 && y0 < o.y1 && o.y0 < y1; }
};
// A label to place beside its marks: they span left..right at height y (one mark: left == right,
// reach its half size); the label is width x height.
struct LabelSpot {
    double left, right, y, reach;
    double width, height;
};
// In order, each label at the first place that stays inside area and covers nothing taken (the
// marks, the labels placed before): right of the marks, left, above, below. None where no place
// fits: the legend, the hover text and the table still name it. The same input, the same places.
std::vector<std::optional<LabelBox>> PlaceLabels(const std::vector<LabelSpot>& spots, std::vector<LabelBox> taken,
                                                 const LabelBox& area);

// A speed's 95% interval in MB/s, from the phase's interval in seconds: the slow end from its
// longest time, the fast end from its shortest. Scaled from the speed drawn, so that the bar
// passes through its point whatever bytes the speed counts. None without an interval, or where an
// end gives no finite speed.
struct SpeedRange {
    double low, high;
};
std::optional<SpeedRange> SpeedInterval(double speed, const Timing& timing);


// A speed's figures in full, one per line, for a hover text: the headline and its clock, the
// rounds, its interval in MB/s (or why there is none), the fastest sample, and a tie with the
// fastest row of its file ("\u2248", as the tables mark it). Empty when the phase has no speed.
std::string SpeedFigures(const CompareRow& row, bool decompress);

// The caption of the bars, wherever they are drawn, and how far a bar's caps reach above and below
// it (pixels): thin, its ends visible beside a mark.
inline constexpr const char* kIntervalBarsNote = "bars: 95% interval of the median";
inline constexpr double kIntervalBarCap = 3.5;

}  // namespace bb
