// What compare prints and draws: the table, Markdown, CSV and JSON of the rows, and the SVG chart.
#include <gtest/gtest.h>

#include "cli/compare_support.h"

namespace {

namespace fs = std::filesystem;
using namespace comparetest;

TEST(CompareFormats, JsonParsesWithTheKeysAndValues) {
    const Json doc = JsonReader(Format(bb::CompareFormat::Json)).ReadDocument();
    const auto& list = RowsOf(doc);
    ASSERT_EQ(list.size(), 3u);
    const char* keys[] = {"file",
                          "codec",
                          "source_bytes",
                          "compressed_bytes",
                          "ratio",
                          "compress_mbps",
                          "decompress_mbps",
                          "verified",
                          "level",
                          "block_size",
                          "threads",
                          "all_files",
                          "pareto_compress",
                          "pareto_decompress",
                          "compress",
                          "decompress"};
    for (const Json& item : list) {
        const auto& object = std::get<std::map<std::string, Json>>(item.value);
        for (const char* key : keys) EXPECT_TRUE(object.count(key)) << key;
    }
    const auto& first = std::get<std::map<std::string, Json>>(list[0].value);
    EXPECT_EQ(std::get<std::string>(first.at("codec").value), "LZ4");
    EXPECT_EQ(std::get<double>(first.at("source_bytes").value), 1000);
    EXPECT_EQ(std::get<double>(first.at("compressed_bytes").value), 352);
    EXPECT_EQ(std::get<double>(first.at("ratio").value), 0.352);
    EXPECT_EQ(std::get<double>(first.at("decompress_mbps").value), 2048.25);
    EXPECT_EQ(std::get<bool>(first.at("verified").value), true);
    const auto& odd = std::get<std::map<std::string, Json>>(list[1].value);
    EXPECT_EQ(std::get<std::string>(odd.at("file").value), "we\"ird\\,na|me\n\x01\xEF\xBF\xBD.bin");
    const auto& failed = std::get<std::map<std::string, Json>>(list[2].value);
    EXPECT_TRUE(std::holds_alternative<std::nullptr_t>(failed.at("compress_mbps").value));
    EXPECT_EQ(std::get<bool>(failed.at("verified").value), false);

    std::ostringstream none;
    bb::WriteCompareRows({}, bb::CompareFormat::Json, none);
    EXPECT_TRUE(RowsOf(JsonReader(none.str()).ReadDocument()).empty());
}

TEST(CompareFormats, JsonEscape) {
    const std::pair<std::string, std::string> cases[] = {
        {"plain.txt", "plain.txt"},
        {"a\"b\\c", "a\\\"b\\\\c"},
        {"\n\t\r\b\f", "\\n\\t\\r\\b\\f"},
        {std::string("\x00\x1f", 2), "\\u0000\\u001F"},
        {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80"},
        {"\xFF", "\xEF\xBF\xBD"},
        {"\xC3", "\xEF\xBF\xBD"},                                  // cut short
        {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},                  // overlong
        {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // surrogate
    };
    for (const auto& [in, expected] : cases) EXPECT_EQ(bb::JsonEscape(in), expected) << in;
}

TEST(CompareFormats, CsvHasAHeaderAndOneQuotedLinePerRow) {
    const auto csv = Lines(Format(bb::CompareFormat::Csv));
    ASSERT_EQ(csv.size(), 5u);  // the odd name's line end is quoted, so it spans two lines
    EXPECT_TRUE(
        csv[0].starts_with("file,codec,source_bytes,compressed_bytes,ratio,compress_mbps,decompress_mbps,"
                           "verified,level,block_size,threads,all_files,compress_fastest_mbps,"))
        << csv[0];
    // The fastest is the timing's own figure, apart from the headline: a row without a timing has none.
    EXPECT_TRUE(csv[1].starts_with("data.json,LZ4,1000,352,0.3520,512.50,2048.25,true,,0,1,false,,")) << csv[1];
    EXPECT_TRUE(csv[2].starts_with("\"we\"\"ird\\,na|me")) << csv[2];
    EXPECT_TRUE(csv[3].starts_with("\x01\xff.bin\",Liar,10,10,1.0000,1.00,2.00,false,")) << csv[3];
    EXPECT_TRUE(csv[4].starts_with("data.json,Snappy,1000,,,,,false,")) << csv[4];
    const auto fields = [](const std::string& line) { return std::count(line.begin(), line.end(), ',') + 1; };
    EXPECT_EQ(fields(csv[0]), fields(csv[1]));
    EXPECT_EQ(fields(csv[0]), fields(csv[4]));
}

TEST(CompareFormats, TableAndMarkdownHaveOneLinePerRow) {
    const auto table = Lines(Format(bb::CompareFormat::Table));
    ASSERT_EQ(table.size(), 5u);  // heading, rule, three rows
    EXPECT_TRUE(table[0].starts_with("file"));
    EXPECT_EQ(table[1].find_first_not_of('-'), std::string::npos);
    // Columns line up: every row's codec starts where the heading's does.
    const std::size_t codecColumn = table[0].find("codec");
    EXPECT_EQ(table[2].substr(codecColumn, 4), "LZ4 ");
    EXPECT_EQ(table[4].substr(codecColumn, 7), "Snappy ");
    EXPECT_NE(table[3].find("we\"ird\\,na|me\\x0A\\x01"), std::string::npos) << table[3];
    EXPECT_TRUE(table[2].ends_with("yes"));
    EXPECT_TRUE(table[3].ends_with("NO"));
    EXPECT_TRUE(table[4].ends_with("failed"));
    EXPECT_NE(table[4].find(" - "), std::string::npos);

    const auto md = Lines(Format(bb::CompareFormat::Markdown));
    ASSERT_EQ(md.size(), 5u);  // heading, alignment, three rows
    EXPECT_EQ(md[1], "| --- | --- | ---: | ---: | ---: | ---: | ---: | ---: | ---: | --- |");
    for (const std::string& line : md) {
        std::size_t bars = 0;
        for (std::size_t i = 0; i < line.size(); ++i) bars += line[i] == '|' && (i == 0 || line[i - 1] != '\\');
        EXPECT_EQ(bars, 11u) << line;
    }
    EXPECT_EQ(md[2], "| data.json | LZ4 | 1000 | 352 | 0.3520 | 512.50 | - | 2048.25 | - | yes |");
}

// Each figure shows how many iterations it stands on, and its interval as +- percent; below six
// rounds there is none, and the cell says so instead of showing a spread.
TEST(CompareFormats, TableAndMarkdownShowTheIterationsAndTheIntervalOrThatThereIsNone) {
    std::vector<bb::CompareRow> rows = SampleRows();
    rows.resize(1);
    bb::Timing few = bb::Summarize({0.002, 0.0021, 0.0019}, {0.002, 0.0021, 0.0019});
    bb::Timing many = bb::Summarize(Rounds(0.0010, 8), Rounds(0.0010, 8));
    few.iterations = 3;
    many.iterations = 40;
    rows[0].compress = few;
    rows[0].decompress = many;
    for (const auto format : {bb::CompareFormat::Table, bb::CompareFormat::Markdown}) {
        std::ostringstream out;
        bb::WriteCompareRows(rows, format, out);
        const auto lines = Lines(out.str());
        ASSERT_GE(lines.size(), 3u);
        const bool markdown = format == bb::CompareFormat::Markdown;
        const auto heading = Cells(lines[0], markdown), row = Cells(lines[2], markdown);
        ASSERT_EQ(heading.size(), row.size()) << out.str();
        EXPECT_EQ(CellOf(heading, row, "\xC2\xB1%", 0), "n=3, no interval") << out.str();
        // Eight rounds 1.0 to 1.7 ms: the interval is the lowest to the highest, 0.35 ms each side of 1.35.
        EXPECT_EQ(CellOf(heading, row, "\xC2\xB1%", 1), "25.9") << out.str();
        EXPECT_EQ(CellOf(heading, row, "fastest", 1), "1.00") << out.str();
        EXPECT_EQ(CellOf(heading, row, "n c/d", 0), "3/40") << out.str();
    }
}

TEST(CompareChart, StandaloneSvgWithEscapedNamesAndTwoMarkersPerCodec) {
    const std::string svg = bb::CompareChartSvg(SampleRows());
    EXPECT_TRUE(
        svg.starts_with("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\""));
    EXPECT_TRUE(svg.ends_with("</svg>\n"));
    EXPECT_NE(svg.find("we&quot;ird\\,na|me\n\xEF\xBF\xBD\xEF\xBF\xBD.bin"), std::string::npos);
    EXPECT_EQ(svg.find('\x01'), std::string::npos);
    // Two points with figures, plus the legend's two sample markers per panel (two panels): a
    // compress and a decompress mark each.
    std::size_t compress = 0, decompress = 0;
    for (std::size_t at = 0; (at = svg.find("<title>", at)) != std::string::npos; ++at) {
        const std::string tip = svg.substr(at + 7, svg.find("</title>", at) - at - 7);
        if (tip == "compress" || tip.find(", compress ") != std::string::npos) ++compress;
        if (tip == "decompress" || tip.find(", decompress ") != std::string::npos) ++decompress;
    }
    EXPECT_EQ(compress, 2u + 2u);
    EXPECT_EQ(decompress, 2u + 2u);
}

// The baseline's marks lie whole inside the plot's frame, however fast memcpy ran.
TEST(CompareChart, BaselineMarksStayInsideThePlot) {
    std::vector<bb::CompareRow> rows = SampleRows();
    rows.push_back(MadeRow("data.json", "memcpy", 1000, 1000, 1.0, 99000.0, 99900.0, true, false));
    const std::string svg = bb::CompareChartSvg(rows);
    const auto number = [&](std::size_t at) { return std::stod(svg.substr(at)); };
    const std::size_t frame = svg.find("<rect x=\"78.0\" y=\"");
    ASSERT_NE(frame, std::string::npos);
    const double top = number(frame + std::strlen("<rect x=\"78.0\" y=\""));
    // memcpy has no filter: its marks are discs, filled for compress, hollow for decompress.
    for (const char* tip : {"<title>memcpy, compress", "<title>memcpy, decompress"}) {
        const std::size_t mark = svg.find(tip);
        ASSERT_NE(mark, std::string::npos) << tip;
        const std::size_t cy = svg.rfind("cy=\"", mark);
        EXPECT_GT(number(cy + 4) - 5 - 1, top + 2) << tip;  // the disc's radius, its stroke, a gap
    }
}

// The chart's texts with their anchor and place: what a reader of the picture sees.
struct SvgText {
    std::string anchor;
    double x, y;
    std::string text;
};
std::vector<SvgText> SvgTexts(const std::string& svg) {
    std::vector<SvgText> texts;
    const auto attribute = [](const std::string& tag, const std::string& name) {
        const std::size_t at = tag.find(" " + name + "=\"");
        if (at == std::string::npos) return std::string();
        const std::size_t from = at + name.size() + 3;
        return tag.substr(from, tag.find('"', from) - from);
    };
    for (std::size_t at = 0; (at = svg.find("<text ", at)) != std::string::npos;) {
        const std::size_t close = svg.find('>', at);
        const std::string tag = svg.substr(at, close - at);
        const std::size_t end = svg.find("</text>", close);
        const std::string x = attribute(tag, "x"), y = attribute(tag, "y");
        texts.push_back({attribute(tag, "text-anchor"), x.empty() ? 0 : std::stod(x), y.empty() ? 0 : std::stod(y),
                         svg.substr(close + 1, end - close - 1)});
        at = end;
    }
    return texts;
}

// "1", "10", "1k", "2k", "100M", "0.1": an axis label as a number.
double SpeedLabel(const std::string& text) {
    std::size_t used = 0;
    double v = std::stod(text, &used);
    const std::string unit = text.substr(used);
    if (unit == "k") v *= 1e3;
    else if (unit == "M") v *= 1e6;
    else if (!unit.empty()) ADD_FAILURE() << "not a speed label: " << text;
    return v;
}

// A step of 1, 2, 2.5 or 5 times a power of ten.
bool RoundStep(double step) {
    const double power = std::pow(10.0, std::floor(std::log10(step) + 1e-9));
    const double m = step / power;
    return std::fabs(m - 1) < 1e-6 || std::fabs(m - 2) < 1e-6 || std::fabs(m - 2.5) < 1e-6 || std::fabs(m - 5) < 1e-6;
}

// The ratio axis steps by round values from below the best ratio up past the worst; the speed axis carries at least
// two labels, every one a round value (a decade, or 2x and 5x within a short span), in order.
TEST(CompareChart, AxesCarryRoundTicks) {
    const struct {
        double worstRatio;
        double slow, fast;  // MB/s
    } cases[] = {{0.1379, 3.3, 13754}, {0.999, 500, 900}, {1.0004, 1000, 1000}, {0.0123, 0.5, 2},
                 {0.31, 95, 105},      {0.5, 1, 10},     {0.07, 20, 48000},    {0.23, 12, 31}};
    for (const auto& c : cases) {
        std::vector<bb::CompareRow> rows{MadeRow("f", "A", 1000, 10, c.worstRatio / 2, c.slow, c.fast, true, false),
                                         MadeRow("f", "B", 1000, 10, c.worstRatio, c.fast, c.fast, true, false)};
        const auto texts = SvgTexts(bb::CompareChartSvg(rows));
        std::vector<double> ratios, speeds;
        for (const SvgText& t : texts) {
            if (t.anchor == "end" && t.x < 78) ratios.push_back(std::stod(t.text));
            if (t.anchor == "middle" && t.text.find_first_not_of("0123456789.kM") == std::string::npos)
                speeds.push_back(SpeedLabel(t.text));
        }
        ASSERT_GE(ratios.size(), 3u) << c.worstRatio;
        const double step = ratios[1] - ratios[0];
        EXPECT_GE(ratios[0], 0);
        EXPECT_LE(ratios[0], c.worstRatio / 2);
        EXPECT_TRUE(RoundStep(step)) << c.worstRatio << ": step " << step;
        for (std::size_t i = 1; i < ratios.size(); ++i)
            EXPECT_NEAR(ratios[i] - ratios[i - 1], step, 1e-9) << c.worstRatio << ": tick " << ratios[i];
        EXPECT_GE(ratios.back(), c.worstRatio);
        EXPECT_LE(ratios.size(), 12u);

        ASSERT_GE(speeds.size(), 2u) << c.slow << ".." << c.fast;
        for (std::size_t i = 0; i < speeds.size(); ++i) {
            EXPECT_TRUE(RoundStep(speeds[i])) << speeds[i];
            if (i > 0) {
                EXPECT_GT(speeds[i], speeds[i - 1]);
            }
        }
        EXPECT_LE(speeds.front(), c.slow);
        EXPECT_GE(speeds.back(), c.fast);
    }
}

// Where a codec has several levels in the chart, each of its points is labelled with its level.
TEST(CompareChart, EveryLevelOfAFamilyIsLabelled) {
    std::vector<bb::CompareRow> rows;
    for (const int level : {1, 3, 9, 19}) {
        rows.push_back(MadeRow("f", "zstd:" + std::to_string(level), 1000, 100, 0.3 - level / 100.0,
                               900.0 / level, 3000, true, false));
        rows.back().level = level;
    }
    rows.push_back(MadeRow("f", "SynLZ", 1000, 140, 0.14, 1400, 3000, true, false));
    rows.push_back(MadeRow("f", "zlib:6", 1000, 100, 0.1, 100, 700, true, false));
    rows.back().level = 6;
    std::vector<std::string> labels;
    for (const SvgText& t : SvgTexts(bb::CompareChartSvg(rows)))
        if (t.anchor.empty()) labels.push_back(t.text);
    for (const char* label : {"zstd:1", "zstd:3", "zstd:9", "zstd:19", "SynLZ", "zlib:6"})
        EXPECT_NE(std::find(labels.begin(), labels.end(), label), labels.end()) << label;
}

// A codec behind a filter is a curve of its own, not further points on the codec's curve.
TEST(CompareChart, FilteredLevelsMakeTheirOwnCurve) {
    std::vector<bb::CompareRow> rows;
    for (const char* filter : {"", " +delta:2"}) {
        for (const int level : {1, 3}) {
            rows.push_back(MadeRow("f", "zstd:" + std::to_string(level) + filter, 1000, 100, 0.3 - level / 100.0,
                                   900.0 / level, 3000, true, false));
            rows.back().level = level;
        }
    }
    const std::string svg = bb::CompareChartSvg(rows);
    std::size_t curves = 0;
    for (std::size_t at = svg.find("<polyline"); at != std::string::npos; at = svg.find("<polyline", at + 1)) {
        const std::string line = svg.substr(at, svg.find('>', at) - at);
        if (line.find("stroke-width=\"1.2\"") != std::string::npos) ++curves;
    }
    EXPECT_EQ(curves, 2u) << svg;
}

}  // namespace
