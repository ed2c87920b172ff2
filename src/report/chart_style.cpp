/*
 * Turns codec names and measured figures into what a chart needs to draw them: a colour and shape,
 * a ratio axis, the ends of a speed's interval, hover text and label positions. StyleOf takes the
 * family from the front of a name, lets TakeBloscShuffle cut Blosc's own suffix from it, and only
 * then looks up the colour, so the variants of a family share one. SpeedFigures gets its interval
 * from SpeedInterval, so the hover text agrees with a bar drawn from the same speed and timing.
 * Nothing is kept between calls.
 */
#include "report/chart_style.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <string>
#include <utility>

#include "report/columns.h"
#include "report/text.h"

namespace bb {
namespace {

// Twenty-four colours readable on white: twelve strong ones first, then twelve of other shades.
constexpr const char* kColors[] = {"#1f77b4", "#d62728", "#2ca02c", "#ff7f0e", "#9467bd", "#8c564b",
                                   "#e377c2", "#17becf", "#7f7f7f", "#bcbd22", "#393b79", "#637939",
                                   "#ad494a", "#5254a3", "#8ca252", "#bd9e39", "#a55194", "#6baed6",
                                   "#fd8d3c", "#74c476", "#9e9ac8", "#e7ba52", "#843c39", "#7b4173"};

// The catalogue's families (and the baseline) in fixed places, so that no two of them share a
// colour and kin (lz4 and lz4hc, zlib and libdeflate) are far apart. The last two colours, and
// any other, go to names not listed, by a hash of the name.
constexpr std::pair<std::string_view, int> kFamilies[] = {
    {"zstd", 0},         {"lz4", 1},        {"zlib", 2},           {"snappy", 3},     {"lzo", 4},
    {"quicklz", 5},      {"synlz", 6},      {"brotli", 7},         {"memcpy", 8},     {"xz", 9},
    {"lz4hc", 10},       {"libdeflate", 11}, {"bzip2", 12},         {"zstd-lean", 13}, {"isal", 14},
    {"zopfli", 15},      {"lzf", 16},       {"blosc-blosclz", 17}, {"blosc-lz4", 18}, {"blosc-lz4hc", 19},
    {"blosc-zlib", 20},  {"blosc-zstd", 21},
};

// Expects a lower-case name without level or filter, since the table is matched exactly. The hash
// of an unlisted name runs over all the colours, so such a name can share one with a listed
// family.
const char* ColorOfFamily(const std::string& family) {
    for (const auto& [name, slot] : kFamilies)
        if (name == family) return kColors[slot];
    std::uint32_t hash = 2166136261u;  // FNV-1a: the same on every machine and run
    // The cast keeps bytes above 127 from being sign-extended where char is signed, which would
    // give another hash there. The product wraps modulo 2^32, as FNV-1a needs.
    for (const char c : family) hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
    return kColors[hash % std::size(kColors)];
}

// Blosc names its shuffled variants "blosc-lz4-shuffle4": the family without it, the shape by it.
MarkShape TakeBloscShuffle(std::string& family) {
    // Neither infix contains the other, because the hyphen comes right before the word, so the
    // order of the two tests does not matter.
    for (const auto& [infix, shape] : {std::pair{"-bitshuffle", MarkShape::Diamond}, {"-shuffle", MarkShape::Square}}) {
        const std::size_t at = family.find(infix);
        if (family.starts_with("blosc-") && at != std::string::npos) {
            // Cuts to the end, so the digits after the infix go too: "blosc-lz4-shuffle4" leaves
            // "blosc-lz4", which is a name in the table.
            family.erase(at);
            return shape;
        }
    }
    return MarkShape::Circle;
}

// The additions are the codec's name from its first " +" on. Where several filters are named
// without a dictionary, the first test below that matches decides: "+delta" together with
// "+shuffle" gives a square.
MarkShape ShapeOfAdditions(std::string_view additions) {
    const bool dictionary = additions.find(" dict") != std::string_view::npos;
    const auto has = [&](std::string_view filter) { return additions.find(filter) != std::string_view::npos; };
    const bool filtered = has("+shuffle") || has("+bitshuffle") || has("+delta");
    if (dictionary) return filtered ? MarkShape::Star : MarkShape::Pentagon;
    if (has("+bitshuffle")) return MarkShape::Diamond;
    if (has("+shuffle")) return MarkShape::Square;
    if (has("+delta")) return MarkShape::Triangle;
    return additions.find('+') == std::string_view::npos ? MarkShape::Circle : MarkShape::Star;
}

}  // namespace

CodecStyle StyleOf(std::string_view codec) {
    // npos is the largest size_t, so the minimum is whichever separator comes first, or npos (the
    // whole name) when there is neither: "zstd:3 +shuffle" gives "zstd".
    const std::size_t nameEnd = std::min(codec.find(':'), codec.find(' '));
    std::string family(codec.substr(0, nameEnd));
    std::transform(family.begin(), family.end(), family.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    // This has to come before the colour lookup, because it shortens family in place. The shape it
    // returns stands only if the name has no " +" part.
    MarkShape shape = TakeBloscShuffle(family);
    const std::size_t plus = codec.find(" +");
    if (plus != std::string_view::npos) shape = ShapeOfAdditions(codec.substr(plus));
    return {ColorOfFamily(family), shape};
}

// Worked example: 2 and 3 get a margin of 0.15, so the span is 1.85 to 3.15. Steps are tried from
// 0.01 upwards; 0.1 needs 14 intervals, 0.2 needs 7 and is taken, which gives an axis from 1.8 to
// 3.2 with one decimal.
RatioAxis FitRatioAxis(double lowest, double highest) {
    constexpr double kLimit = 1e30;
    const auto usable = [](double v) { return std::isfinite(v) && v >= 0; };
    // A figure that is negative, infinite or not a number is replaced by the other one; only when
    // both are unusable does the default axis result.
    if (!usable(lowest)) lowest = highest;
    if (!usable(highest)) highest = lowest;
    if (!usable(lowest)) return {};
    lowest = std::min(lowest, kLimit);
    highest = std::min(highest, kLimit);
    if (lowest > highest) std::swap(lowest, highest);
    // With highest above 0 the margin is at least a twentieth of it, so high - low is positive and
    // its logarithm below is finite.
    if (highest <= 0) return {};
    // Room around the figures, so that no mark is cut by the frame; a lone figure gets a band of
    // its own size's twentieth on each side.
    const double margin = std::max((highest - lowest) * 0.08, highest * 0.05);
    const double low = std::max(0.0, lowest - margin), high = highest + margin;
    // Mantissas in tenths, so that 2.5 stays exact.
    for (int exponent = static_cast<int>(std::floor(std::log10(high - low))) - 2;; ++exponent)
        for (const int tenths : {10, 20, 25, 50}) {
            const double step = tenths / 10.0 * std::pow(10.0, exponent);
            // The small tolerance keeps a bound that lies on a tick, but was computed a hair off
            // it, from adding an empty interval.
            const double first = std::floor(low / step + 1e-9), last = std::ceil(high / step - 1e-9);
            // Steps grow from one round to the next, so the first that needs no more than eight
            // intervals is the finest that fits.
            if (last - first > 8) continue;
            RatioAxis axis;
            axis.step = step;
            axis.intervals = std::max(1, static_cast<int>(last - first));
            axis.low = first * step;
            axis.high = axis.low + axis.intervals * step;
            // A mantissa of 2.5 needs one more decimal than the others: a step of 0.25 has
            // exponent -1 and gets 2 decimals, a step of 0.2 gets 1.
            axis.decimals = std::max(0, -exponent + (tenths == 25 ? 1 : 0));
            return axis;
        }
}

// Speed times median is the amount of data, which is then divided by each end of the time
// interval. 100 MB/s at a median of 2 s with an interval of 1.6 to 2.5 s gives 80 to 125 MB/s. The
// tests are written as !(x > 0) so that NaN is refused too.
std::optional<SpeedRange> SpeedInterval(double speed, const Timing& timing) {
    if (!timing.interval || !(timing.median > 0) || !(timing.interval->low > 0) || !(speed > 0)) return std::nullopt;
    const SpeedRange range{speed * timing.median / timing.interval->high, speed * timing.median / timing.interval->low};
    if (!std::isfinite(range.low) || !std::isfinite(range.high) || !(range.low > 0)) return std::nullopt;
    return range;
}

std::string SpeedFigures(const CompareRow& row, bool decompress) {
    const auto& speed = decompress ? row.decompressMBps : row.compressMBps;
    const auto& timing = decompress ? row.decompress : row.compress;
    if (!speed || !timing) return {};
    const Timing& t = *timing;
    std::string text = decompress ? "decompress " : "compress ";
    text.append(Fixed(*speed, 2)).append(" MB/s: the median");
    if (!t.wall.empty())
        text.append(" of ").append(std::to_string(t.wall.size())).append(t.wall.size() == 1 ? " round" : " rounds");
    text.append(t.cpuClock ? ", CPU time (the machine was busy)" : ", wall clock");
    if (const auto bar = SpeedInterval(*speed, t))
        text.append("\n95% interval ")
            .append(Fixed(bar->low, 2))
            .append("\xE2\x80\x93")
            .append(Fixed(bar->high, 2))
            .append(" MB/s (\xC2\xB1")
            .append(Fixed(PrecisionPercent(t).value_or(0), 1))
            .append("%)");
    else
        text.append("\n")
            .append(report::IntervalText(t))
            .append(" (it needs ")
            .append(std::to_string(kMinIntervalSamples))
            .append(" rounds)");
    // The speed by wall clock is added only when the headline is CPU time; otherwise it would
    // repeat the headline's clock.
    if (const auto wall = MegabytesPerSecond(row.sourceBytes, t.wallMedian); t.cpuClock && wall)
        text.append("\nwall clock median ").append(Fixed(*wall, 2)).append(" MB/s");
    if (const auto fastest = MegabytesPerSecond(row.sourceBytes, t.fastest))
        text.append("\nfastest ").append(Fixed(*fastest, 2)).append(" MB/s");
    if (decompress ? row.tiedDecompress : row.tiedCompress)
        text.append("\n\xE2\x89\x88 cannot be told apart from the fastest row of its file");
    return text;
}

// The division rounds up: 10 decades give 1, 11 give 2 and 21 give 3.
int DecadeLabelStep(int decades) { return decades <= 10 ? 1 : (decades + 9) / 10; }

// Greedy: a label is never moved once placed, so earlier spots have the better choice. The result
// has one entry per spot, in the same order. The boxes are taken by value, so the caller's list
// does not gain the labels.
std::vector<std::optional<LabelBox>> PlaceLabels(const std::vector<LabelSpot>& spots, std::vector<LabelBox> taken,
                                                 const LabelBox& area) {
    constexpr double kGap = 3;
    std::vector<std::optional<LabelBox>> placed;
    placed.reserve(spots.size());
    for (const LabelSpot& s : spots) {
        const double h = s.height, w = s.width, r = s.reach + kGap;
        const double midY = s.y - h / 2;
        // For a mark at x = 100 with reach 7, the label on the right starts at 110. With a single
        // mark left equals right, and the last two candidates merely repeat the two before them.
        const LabelBox candidates[] = {
            {s.right + r, midY, s.right + r + w, midY + h},          // right
            {s.left - r - w, midY, s.left - r, midY + h},            // left
            {s.right - w / 2, s.y - r - h, s.right + w / 2, s.y - r},  // above
            {s.right - w / 2, s.y + r, s.right + w / 2, s.y + r + h},  // below
            {s.left - w / 2, s.y - r - h, s.left + w / 2, s.y - r},    // above the other mark
            {s.left - w / 2, s.y + r, s.left + w / 2, s.y + r + h},    // below it
        };
        std::optional<LabelBox> chosen;
        for (const LabelBox& b : candidates) {
            const bool inside = b.x0 >= area.x0 && b.x1 <= area.x1 && b.y0 >= area.y0 && b.y1 <= area.y1;
            // Boxes that only share an edge do not count as overlapping, and a label may touch the
            // border of the area.
            if (inside && std::none_of(taken.begin(), taken.end(), [&](const LabelBox& t) { return t.Overlaps(b); })) {
                chosen = b;
                break;
            }
        }
        if (chosen) taken.push_back(*chosen);
        placed.push_back(chosen);
    }
    return placed;
}

}  // namespace bb
