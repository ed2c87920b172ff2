// The SVG chart as a reader sees it: marks named where the names fit, never one name over another
// or outside the plot; a codec's colour and shape its own in every chart; the ratio axis fitted
// to the ratios; a speed axis that names a handful of decades however wide its range; each
// speed's interval a bar on its mark.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "report/chart.h"
#include "report/chart_style.h"
#include "report/runs.h"

namespace {

bb::CompareRow Row(const std::string& file, const std::string& codec, double ratio, double c, double d) {
    bb::CompareRow row;
    row.file = file;
    row.codec = codec;
    row.sourceBytes = 100000;
    row.compressedBytes = static_cast<std::int64_t>(ratio * 100000);
    row.ratio = ratio;
    row.compressMBps = c;
    row.decompressMBps = d;
    row.verified = true;
    return row;
}

std::string Attribute(const std::string& tag, const std::string& name) {
    const std::size_t at = tag.find(" " + name + "=\"");
    if (at == std::string::npos) return {};
    const std::size_t from = at + name.size() + 3;
    return tag.substr(from, tag.find('"', from) - from);
}

struct Rect {
    double x0, y0, x1, y1;
};

// The plot frames, one per panel.
std::vector<Rect> Frames(const std::string& svg) {
    std::vector<Rect> frames;
    for (std::size_t at = 0; (at = svg.find("<rect x=\"78.0\"", at)) != std::string::npos; ++at) {
        const std::string tag = svg.substr(at, svg.find('>', at) - at);
        const double x = std::stod(Attribute(tag, "x")), y = std::stod(Attribute(tag, "y"));
        frames.push_back({x, y, x + std::stod(Attribute(tag, "width")), y + std::stod(Attribute(tag, "height"))});
    }
    return frames;
}

struct MarkLabel {
    std::string text;
    Rect box;
};

// The marks' names (11px text) with the least room their glyphs take: narrow characters 3px,
// the others 6px, 9px above the baseline and 2px below.
std::vector<MarkLabel> MarkLabels(const std::string& svg) {
    std::vector<MarkLabel> labels;
    for (std::size_t at = 0; (at = svg.find("<text ", at)) != std::string::npos;) {
        const std::size_t close = svg.find('>', at);
        const std::string tag = svg.substr(at, close - at);
        const std::size_t end = svg.find("</text>", close);
        const std::string text = svg.substr(close + 1, end - close - 1);
        at = end;
        if (Attribute(tag, "font-size") != "11") continue;
        double width = 0;
        for (const char c : text) width += std::string_view(" .,:;|!ijlrtf'").find(c) != std::string_view::npos ? 3 : 6;
        const double x = std::stod(Attribute(tag, "x")), y = std::stod(Attribute(tag, "y"));
        labels.push_back({text, {x, y - 9, x + width, y + 2}});
    }
    return labels;
}

bool Overlap(const Rect& a, const Rect& b) { return a.x0 < b.x1 && b.x0 < a.x1 && a.y0 < b.y1 && b.y0 < a.y1; }

// No two names overlap, each lies inside a plot frame and covers no disc's centre; some are placed.
void ExpectReadableLabels(const std::string& svg, std::size_t atLeast) {
    const auto labels = MarkLabels(svg);
    const auto frames = Frames(svg);
    ASSERT_FALSE(frames.empty());
    EXPECT_GE(labels.size(), atLeast);
    std::vector<std::pair<double, double>> discs;
    const std::regex circle("<circle cx=\"([-0-9.]+)\" cy=\"([-0-9.]+)\"");
    for (auto it = std::sregex_iterator(svg.begin(), svg.end(), circle); it != std::sregex_iterator(); ++it)
        discs.emplace_back(std::stod((*it)[1]), std::stod((*it)[2]));
    for (std::size_t i = 0; i < labels.size(); ++i) {
        const Rect& b = labels[i].box;
        EXPECT_TRUE(std::any_of(frames.begin(), frames.end(), [&](const Rect& f) {
            return b.x0 >= f.x0 && b.x1 <= f.x1 && b.y0 >= f.y0 && b.y1 <= f.y1;
        })) << labels[i].text << " leaves the plot at " << b.x0 << "," << b.y0;
        for (std::size_t j = i + 1; j < labels.size(); ++j)
            EXPECT_FALSE(Overlap(b, labels[j].box)) << labels[i].text << " over " << labels[j].text;
        for (const auto& [x, y] : discs)
            EXPECT_FALSE(x > b.x0 && x < b.x1 && y > b.y0 && y < b.y1) << labels[i].text << " over a mark at " << x;
    }
}

TEST(ChartLabels, ManyClosePointsNeverShareOrLeaveTheirPlace) {
    // Forty settings in a narrow band of ratio and speed, in two files: far more names than room.
    std::vector<bb::CompareRow> rows;
    const char* families[] = {"zstd", "lz4", "zlib", "brotli", "LZO", "libdeflate", "xz", "snappy"};
    for (const char* file : {"a.wav", "b.wav"})
        for (int i = 0; i < 40; ++i)
            rows.push_back(Row(file, std::string(families[i % 8]) + ":" + std::to_string(i) + (i % 3 ? "" : " +shuffle:2"),
                               0.30 + 0.0013 * i, 100 + 4.0 * i, 400 + 9.0 * ((i * 7) % 40)));
    ExpectReadableLabels(bb::CompareChartSvg(rows), 8);

    // Several runs: each run's front named where it fits.
    bb::RunsTable table;
    table.labels = {"x86", "arm"};
    for (int i = 0; i < 40; ++i) {
        bb::RunsTable::Line line;
        bb::CompareRow first = Row("a.wav", "zstd:" + std::to_string(i), 0.40 - 0.002 * i, 50 + 10.0 * i, 900 - 5.0 * i);
        bb::CompareRow second = first;
        *second.compressMBps *= 1.02;
        line.key = bb::KeyOf(first);
        line.cells = {first, second};
        table.shared.push_back(line);
    }
    ExpectReadableLabels(bb::RunsChartSvg(table), 4);

    // Two runs of the same figures: one name per mark, not one per run.
    bb::RunsTable same;
    same.labels = {"x86", "x86 (2)"};
    bb::RunsTable::Line line;
    line.key = bb::KeyOf(Row("a.wav", "zstd:3", 0.3, 100, 900));
    line.cells = {Row("a.wav", "zstd:3", 0.3, 100, 900), Row("a.wav", "zstd:3", 0.3, 100, 900)};
    same.shared.push_back(line);
    EXPECT_EQ(MarkLabels(bb::RunsChartSvg(same)).size(), 2u);  // its compress and its decompress mark
}

// A lone point and points spread apart are each named.
TEST(ChartLabels, RoomyPointsAreAllNamed) {
    const std::string svg = bb::CompareChartSvg({Row("f", "zstd:3", 0.30, 100, 900), Row("f", "LZ4", 0.5, 700, 4000),
                                                 Row("f", "zlib:6 +delta:2", 0.4, 30, 300)});
    std::set<std::string> texts;
    for (const auto& label : MarkLabels(svg)) texts.insert(label.text);
    EXPECT_EQ(texts, (std::set<std::string>{"zstd:3", "LZ4", "zlib:6 +delta:2"})) << svg;
}

TEST(CodecStyle, TwentyFourSettingsTwentyFourLooks) {
    std::set<std::pair<std::string, bb::MarkShape>> looks;
    for (const char* family : {"zstd", "lz4", "zlib", "snappy", "lzo", "quicklz", "synlz", "brotli"})
        for (const char* filter : {"", " +shuffle:2", " +delta:2"}) {
            const std::string name = std::string(family) + ":3" + filter;
            const bb::CodecStyle style = bb::StyleOf(name);
            looks.insert({style.color, style.shape});
            const bb::CodecStyle again = bb::StyleOf(name);
            EXPECT_EQ(std::string(again.color), style.color) << name;
            EXPECT_EQ(again.shape, style.shape) << name;
        }
    EXPECT_EQ(looks.size(), 24u);
    // Each of the catalogue's families (and the baseline) has a colour no other has; the window's
    // spelling and a level do not change it.
    std::set<std::string> colors;
    const char* catalogue[] = {"synlz",      "lzo",        "quicklz",   "lz4",          "lz4hc",        "snappy",
                               "zstd",       "zstd-lean",  "zlib",      "libdeflate",   "brotli",       "xz",
                               "bzip2",      "isal",       "zopfli",    "lzf",          "blosc-blosclz", "blosc-lz4",
                               "blosc-lz4hc", "blosc-zlib", "blosc-zstd", "memcpy"};
    for (const char* family : catalogue) colors.insert(bb::StyleOf(family).color);
    EXPECT_EQ(colors.size(), std::size(catalogue));
    EXPECT_EQ(std::string(bb::StyleOf("ZLib").color), bb::StyleOf("zlib:9").color);
    EXPECT_EQ(bb::StyleOf("blosc-lz4-shuffle4:5").color, bb::StyleOf("blosc-lz4:5").color);
    EXPECT_EQ(bb::StyleOf("blosc-lz4-shuffle4:5").shape, bb::StyleOf("lz4 +shuffle:4").shape);
    EXPECT_NE(bb::StyleOf("zstd:3 +16K dict").shape, bb::StyleOf("zstd:3").shape);
}

// The fill and the element of a codec's compress mark.
std::pair<std::string, std::string> CompressMark(const std::string& svg, const std::string& codec) {
    const std::size_t title = svg.find("<title>" + codec + ": ratio");
    if (title == std::string::npos) return {};
    const std::size_t open = svg.rfind('<', title - 1);
    const std::string tag = svg.substr(open, title - open);
    return {Attribute(tag, "fill"), tag.substr(1, tag.find(' ') - 1)};
}

// Colour by name, not by place: zstd looks the same alone and after three other codecs.
TEST(CodecStyle, ACodecLooksTheSameWhateverElseIsDrawn) {
    const std::string alone = bb::CompareChartSvg({Row("f", "zstd:3 +shuffle:2", 0.3, 100, 900)});
    const std::string among = bb::CompareChartSvg({Row("f", "lz4hc:9", 0.4, 50, 3000), Row("f", "brotli:5", 0.28, 20, 300),
                                                   Row("f", "LZ4", 0.5, 700, 4000),
                                                   Row("f", "zstd:3 +shuffle:2", 0.3, 100, 900)});
    const auto mark = CompressMark(alone, "zstd:3 +shuffle:2");
    ASSERT_FALSE(mark.first.empty()) << alone;
    EXPECT_EQ(mark, CompressMark(among, "zstd:3 +shuffle:2"));
    EXPECT_EQ(mark.first, bb::StyleOf("zstd").color);
}

// Two dozen codecs: the legend names each inside the panel, with the marks' key after them.
TEST(ChartLegend, ManyCodecsStayInsideTheirPanel) {
    std::vector<bb::CompareRow> rows;
    for (int i = 0; i < 24; ++i)
        rows.push_back(Row("f", "codec" + std::to_string(i), 0.3 + 0.01 * i, 100.0 + 50 * i, 1000));
    const std::string svg = bb::CompareChartSvg(rows);
    const std::regex text("<text x=\"([0-9.]+)\" y=\"([0-9.]+)\"[^>]*>([^<]*)</text>");
    std::size_t named = 0;
    bool key = false;
    for (auto it = std::sregex_iterator(svg.begin(), svg.end(), text); it != std::sregex_iterator(); ++it) {
        EXPECT_LE(std::stod((*it)[2]), 440 - 4) << (*it)[3];
        named += (*it)[3].str().starts_with("codec") && (*it)[3].length() > 5 && std::stod((*it)[1]) > 78 + 692;
        key = key || (*it)[3] == "Pareto front";
    }
    EXPECT_EQ(named, 24u);
    EXPECT_TRUE(key);
}

// The ratio labels of the first panel, in order.
std::vector<double> RatioTicks(const std::string& svg) {
    std::vector<double> ticks;
    const std::regex tick("<text x=\"70.0\" y=\"[-0-9.]+\" text-anchor=\"end\">([0-9.]+)</text>");
    for (auto it = std::sregex_iterator(svg.begin(), svg.end(), tick); it != std::sregex_iterator(); ++it)
        ticks.push_back(std::stod((*it)[1]));
    return ticks;
}

TEST(ChartAxes, RatioAxisIsFittedToTheRatios) {
    std::vector<bb::CompareRow> rows;
    for (int i = 0; i <= 5; ++i) rows.push_back(Row("f", "zstd:" + std::to_string(i + 1), 0.30 + 0.01 * i, 100, 900));
    const auto ticks = RatioTicks(bb::CompareChartSvg(rows));
    ASSERT_GE(ticks.size(), 3u);
    EXPECT_GT(ticks.front(), 0.2);
    EXPECT_LE(ticks.front(), 0.30);
    EXPECT_GE(ticks.back(), 0.35);
    EXPECT_LE(ticks.back(), 0.45);

    // The axis holds the ratios with room around them, not from 0 where they are far from it.
    const struct {
        double low, high, above;
    } cases[] = {{0.30, 0.35, 0.2}, {0.30, 0.30, 0.25}, {0.97, 1.02, 0.8},
                 {0.001, 0.9, -1},  {0.5, 12345.5, -1}, {0, 0.02, -1}};
    for (const auto& c : cases) {
        const bb::RatioAxis axis = bb::FitRatioAxis(c.low, c.high);
        SCOPED_TRACE(std::to_string(c.low) + ".." + std::to_string(c.high));
        EXPECT_GE(axis.low, 0);
        EXPECT_GT(axis.low, c.above);
        EXPECT_LE(axis.low, c.low);
        EXPECT_GT(axis.high, c.high);
        EXPECT_LE(axis.intervals, 8);
        EXPECT_NEAR(axis.high - axis.low, axis.intervals * axis.step, 1e-9 * axis.high);
    }
}

TEST(ChartAxes, AnAbsurdSpeedRangeNamesAHandfulOfDecades) {
    const std::string svg =
        bb::CompareChartSvg({Row("f", "a", 0.3, 1e-150, 2e-150), Row("f", "b", 0.4, 1e150, 3e150)});
    std::size_t named = 0;
    const std::regex tick("text-anchor=\"middle\">(1e-?[0-9]+|[0-9.]+k?M?)</text>");
    for (auto it = std::sregex_iterator(svg.begin(), svg.end(), tick); it != std::sregex_iterator(); ++it) ++named;
    EXPECT_GE(named, 2u);
    EXPECT_LE(named, 11u);
    EXPECT_LT(svg.size(), 40000u);  // no hundreds of grid lines either
}

// ---------------------------------------------------------------- intervals

// A phase's figures as a measurement gives them: the median of this many rounds, the interval
// (seconds) where there is one.
bb::Timing Timed(double median, std::optional<bb::Interval> interval, std::size_t rounds) {
    bb::Timing t;
    t.median = t.wallMedian = t.cpuMedian = t.fastest = median;
    t.interval = interval;
    t.iterations = static_cast<std::int64_t>(rounds);
    t.wall = t.cpu = std::vector<double>(rounds, median);
    return t;
}

struct Bar {
    double x0, y0, x1, y1;
};

// The bars inside the plot (the legend's key is outside it).
std::vector<Bar> Bars(const std::string& svg) {
    std::vector<Bar> bars;
    const std::regex path("<path class=\"interval\" d=\"M([-0-9.]+) ([-0-9.]+) L([-0-9.]+) ([-0-9.]+) M");
    for (auto it = std::sregex_iterator(svg.begin(), svg.end(), path); it != std::sregex_iterator(); ++it) {
        const Bar bar{std::stod((*it)[1]), std::stod((*it)[2]), std::stod((*it)[3]), std::stod((*it)[4])};
        if (bar.x1 <= 78 + 692) bars.push_back(bar);
    }
    return bars;
}

// Where the speed axis puts a figure, read from its named decades (as the reader reads it).
struct ReadAxis {
    std::map<double, double> ticks;  // MB/s -> x
    double XOf(double speed) const {
        const auto [v0, x0] = *ticks.begin();
        const auto [v1, x1] = *ticks.rbegin();
        return x0 + (std::log10(speed) - std::log10(v0)) / (std::log10(v1) - std::log10(v0)) * (x1 - x0);
    }
};
ReadAxis SpeedTicks(const std::string& svg) {
    const std::map<std::string, double> names{{"1", 1},     {"10", 10},    {"100", 100}, {"1k", 1e3},
                                              {"10k", 1e4}, {"100k", 1e5}, {"1M", 1e6}};
    ReadAxis axis;
    const std::regex tick("<text x=\"([0-9.]+)\" y=\"[0-9.]+\" text-anchor=\"middle\">([0-9kM]+)</text>");
    for (auto it = std::sregex_iterator(svg.begin(), svg.end(), tick); it != std::sregex_iterator(); ++it)
        if (names.count((*it)[2])) axis.ticks.emplace(names.at((*it)[2]), std::stod((*it)[1]));
    return axis;
}

// The centre of the mark whose hover text starts with title, and that text.
std::pair<std::pair<double, double>, std::string> Mark(const std::string& svg, const std::string& title) {
    const std::size_t at = svg.find("<title>" + title);
    if (at == std::string::npos) return {};
    const std::size_t open = svg.rfind("<circle", at);
    const std::string tag = svg.substr(open, at - open);
    const std::size_t from = at + 7;
    return {{std::stod(Attribute(tag, "cx")), std::stod(Attribute(tag, "cy"))},
            svg.substr(from, svg.find("</title>", from) - from)};
}

// Each compress speed with an interval draws it as a bar on its mark, from the interval's slow end
// to its fast end; a phase without one (too few rounds, or no figures) draws none; the axis takes
// in the bars' ends, here a decade beyond the marks' on both sides.
TEST(ChartIntervals, EachIntervalIsABarOnItsMarkInsideTheAxis) {
    std::vector<bb::CompareRow> rows{Row("f", "zstd:3", 0.3, 100, 900), Row("f", "LZ4", 0.5, 9000, 4000),
                                     Row("f", "zlib:1", 0.4, 12, 300)};
    // zstd:3 80..125 MB/s about its 100; LZ4 7500..12000 about 9000; zlib:1 9..13.3 about 12.
    rows[0].compress = Timed(1e-3, bb::Interval{0.8e-3, 1.25e-3}, 12);
    rows[0].decompress = Timed(1e-3, std::nullopt, 3);
    rows[1].compress = Timed(1.0, bb::Interval{0.75, 1.2}, 30);
    rows[2].compress = Timed(1.0, bb::Interval{0.9, 12.0 / 9}, 6);
    const std::string svg = bb::CompareChartSvg(rows);

    const ReadAxis axis = SpeedTicks(svg);
    ASSERT_GE(axis.ticks.size(), 2u) << svg;
    EXPECT_EQ(axis.ticks.begin()->first, 1) << "the axis reaches zlib:1's slow end, 9 MB/s";
    EXPECT_EQ(axis.ticks.rbegin()->first, 1e5) << "the axis reaches LZ4's fast end, 12000 MB/s";

    const auto bars = Bars(svg);
    ASSERT_EQ(bars.size(), 3u) << svg;
    const struct {
        const char* mark;
        double low, high;
    } expected[] = {{"zstd:3: ratio 0.3000, compress", 80, 125},
                    {"LZ4: ratio 0.5000, compress", 7500, 12000},
                    {"zlib:1: ratio 0.4000, compress", 9, 12.0 / 0.9}};
    for (const auto& e : expected) {
        SCOPED_TRACE(e.mark);
        // Named, not bound: the lambda below takes it, which clang 14 refuses of a binding.
        const std::pair<double, double> centre = Mark(svg, e.mark).first;
        const auto bar = std::find_if(bars.begin(), bars.end(), [&](const Bar& b) { return b.y0 == centre.second; });
        ASSERT_NE(bar, bars.end());
        EXPECT_EQ(bar->y1, centre.second);
        EXPECT_NEAR(bar->x0, axis.XOf(e.low), 0.2);
        EXPECT_NEAR(bar->x1, axis.XOf(e.high), 0.2);
        EXPECT_LT(bar->x0, centre.first);
        EXPECT_GT(bar->x1, centre.first);
        EXPECT_GE(bar->x0, 78);
        EXPECT_LE(bar->x1, 78 + 692);
    }
    EXPECT_NE(Mark(svg, "zstd:3: ratio")
                  .second.find("95% interval 80.00\xE2\x80\x93"
                               "125.00 MB/s"),
              std::string::npos);
    EXPECT_NE(Mark(svg, "zstd:3: ratio 0.3000, decompress").second.find("900.00 MB/s, n=3, no interval"),
              std::string::npos);
    EXPECT_NE(svg.find(">bars: 95% interval</text>"), std::string::npos);
    EXPECT_NE(svg.find(">of the median</text>"), std::string::npos);

    // Without intervals: no bar, no word of them, and the axis is the marks' own.
    const std::string plain =
        bb::CompareChartSvg({Row("f", "zstd:3", 0.3, 100, 900), Row("f", "LZ4", 0.5, 9000, 4000)});
    EXPECT_EQ(plain.find("class=\"interval\""), std::string::npos);
    EXPECT_EQ(plain.find("bars:"), std::string::npos);
    EXPECT_EQ(SpeedTicks(plain).ticks.rbegin()->first, 1e4);

    // Several runs: each run's front draws its bars too.
    bb::RunsTable table;
    table.labels = {"x86", "arm"};
    bb::RunsTable::Line line;
    line.key = bb::KeyOf(rows[0]);
    line.cells = {rows[0], rows[0]};
    table.shared.push_back(line);
    EXPECT_EQ(Bars(bb::RunsChartSvg(table)).size(), 2u);
}

}  // namespace
