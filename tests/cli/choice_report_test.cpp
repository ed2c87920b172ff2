// The choice and the link in compare's and report's output: the end-to-end column only with a
// link, the run's link speed saved and read back (and refused when it is no speed), the choice at
// the end of the table, Markdown and page only when criteria are given (one per run in a report),
// and the chart's end-to-end panel with the chosen row ringed.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "core/error.h"
#include "report/chart.h"
#include "report/formats.h"
#include "report/runs.h"
#include "report/writers.h"

namespace {

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

std::size_t Count(const std::string& text, const std::string& word) {
    std::size_t n = 0;
    for (std::size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) ++n;
    return n;
}

bb::Timing Timed(double seconds) {
    bb::Timing t;
    t.median = t.wallMedian = t.cpuMedian = t.fastest = t.p10 = t.p90 = seconds;
    t.iterations = 10;
    t.interval = bb::Interval{seconds * 0.99, seconds * 1.01};
    return t;
}

// 10^6 source bytes: at 100 Mbit/s, zstd:3 takes 0.010 + 0.024 + 0.002 = 0.036 s end to end and
// lz4:1 0.002 + 0.040 + 0.001 = 0.043 s; sent as they are, the bytes take 0.080 s.
std::vector<bb::CompareRow> Rows(const std::string& zstdName = "zstd:3") {
    const auto row = [](const std::string& codec, int level, std::int64_t compressed, double c, double d) {
        bb::CompareRow r;
        r.file = "f.txt";
        r.codec = codec;
        r.level = level;
        r.sourceBytes = 1000000;
        r.compressedBytes = compressed;
        r.ratio = static_cast<double>(compressed) / 1e6;
        r.compress = Timed(c);
        r.decompress = Timed(d);
        r.compressMBps = 1 / c;
        r.decompressMBps = 1 / d;
        r.verified = true;
        return r;
    };
    return {row(zstdName, 3, 300000, 0.010, 0.002), row("lz4:1", 1, 500000, 0.002, 0.001)};
}

std::string Written(const std::vector<bb::CompareRow>& rows, bb::CompareFormat format, double linkMbps,
                    const bb::ChooseCriteria* criteria = nullptr) {
    bb::RunSettings settings;
    settings.linkMbps = linkMbps;
    std::ostringstream out;
    bb::WriteCompareRows(rows, format, out, nullptr, &settings, criteria);
    return out.str();
}

TEST(ChoiceReport, TheEndToEndColumnIsThereOnlyWithALink) {
    struct Case {
        bb::CompareFormat format;
        const char* heading;
        const char* zstd;  // zstd:3's cell
    };
    const Case cases[] = {{bb::CompareFormat::Table, "end to end s", "0.03600"},
                          {bb::CompareFormat::Markdown, "end to end s", "0.03600"},
                          {bb::CompareFormat::Html, "<th>end to end s</th>", "<td class=\"n\">0.03600</td>"},
                          {bb::CompareFormat::Csv, ",end_to_end_s", ",0.0360000"}};
    for (const Case& c : cases) {
        const std::string with = Written(Rows(), c.format, 100);
        EXPECT_TRUE(Has(with, c.heading)) << with;
        EXPECT_TRUE(Has(with, c.zstd)) << with;
        EXPECT_TRUE(Has(with, "0.04300")) << with;
        const std::string without = Written(Rows(), c.format, 0);
        EXPECT_FALSE(Has(without, c.heading)) << without;
    }
    // The criteria's link, where the run has none.
    bb::ChooseCriteria criteria;
    criteria.linkMbps = 100;
    std::ostringstream out;
    bb::WriteCompareRows(Rows(), bb::CompareFormat::Csv, out, nullptr, nullptr, &criteria);
    EXPECT_TRUE(Has(out.str(), ",end_to_end_s")) << out.str();
}

TEST(ChoiceReport, ReportShowsEachRunsTimeEndToEndOverItsLink) {
    std::vector<bb::CompareRun> runs(2);
    runs[0].name = "a.json", runs[0].rows = Rows(), runs[0].settings = bb::RunSettings{};
    runs[0].settings->linkMbps = 100;
    runs[1].name = "b.json", runs[1].rows = Rows();
    const bb::RunsTable table = bb::MatchRuns(runs);
    std::ostringstream text, csv;
    bb::WriteRuns(table, runs, bb::CompareFormat::Table, text);
    bb::WriteRuns(table, runs, bb::CompareFormat::Csv, csv);
    EXPECT_TRUE(Has(text.str(), "A end to end s")) << text.str();
    EXPECT_TRUE(Has(text.str(), "B end to end s")) << text.str();  // empty: run B has no link
    EXPECT_TRUE(Has(text.str(), "link 100 Mbit/s")) << text.str();
    EXPECT_TRUE(Has(text.str(), "0.03600")) << text.str();
    EXPECT_TRUE(Has(csv.str(), ",end_to_end_s\n")) << csv.str();
    EXPECT_TRUE(Has(csv.str(), ",0.0360000\n")) << csv.str();

    std::ostringstream plain;
    runs[0].settings->linkMbps = 0;
    bb::WriteRuns(table, runs, bb::CompareFormat::Table, plain);
    EXPECT_FALSE(Has(plain.str(), "end to end")) << plain.str();
}

TEST(ChoiceReport, TheRunsLinkSpeedIsSavedAndReadBack) {
    for (const double link : {100.0, 2.5, 0.0}) {
        const std::string json = Written(Rows(), bb::CompareFormat::Json, link);
        EXPECT_EQ(Has(json, "\"link_mbps\""), link > 0) << json;
        const bb::CompareRun run = bb::ReadCompareRun(json, "run.json");
        ASSERT_TRUE(run.settings);
        EXPECT_EQ(run.settings->linkMbps, link);
    }
}

TEST(ChoiceReport, ALinkSpeedThatIsNoneIsRefusedNamingTheFileAndTheField) {
    const std::pair<const char*, const char*> cases[] = {
        {"-5", "is not a link speed (it is negative)"},
        {"\"fast\"", "is not a number"},
        {"null", "is not a number"},
        {"[100]", "is not a number"},
        {"1e999", "is not a number"},
    };
    for (const auto& [value, reason] : cases) {
        const std::string doc = std::string("{\"schema\": 3, \"run\": {\"link_mbps\": ") + value + "}, \"rows\": []}";
        try {
            bb::ReadCompareRun(doc, "bad.json");
            ADD_FAILURE() << value << " was read";
        } catch (const bb::Error& e) {
            EXPECT_EQ(std::string(e.what()), std::string("bad.json: \"run\": \"link_mbps\" ") + reason) << value;
        }
    }
}

TEST(ChoiceReport, TheTableMarkdownAndPageEndWithTheChoiceOnlyWhenCriteriaAreGiven) {
    bb::ChooseCriteria criteria;
    criteria.minCompressMBps = 200;  // zstd:3 compresses at 100 MB/s
    const bb::ChooseCriteria none;
    const auto rows = Rows("<img src=x onerror=alert(1)>");
    struct Case {
        bb::CompareFormat format;
        const char* choice;  // where the choice starts
        const char* table;   // a part of the table before it
    };
    const Case cases[] = {
        {bb::CompareFormat::Table, "\nChoosing: the smallest output, with compress at least 200 MB/s\nWinner: lz4:1",
         "verified"},
        {bb::CompareFormat::Markdown, "\n## Choice\n\nChoosing: the smallest output", "| verified"},
        {bb::CompareFormat::Html, "<h2>Choice</h2>\n<p>Choosing: the smallest output", "<th>verified</th>"},
        {bb::CompareFormat::Csv, nullptr, "verified"},
        {bb::CompareFormat::Json, nullptr, "\"verified\""},
    };
    for (const Case& c : cases) {
        const std::string with = Written(rows, c.format, 0, &criteria);
        if (c.choice != nullptr) {
            ASSERT_TRUE(Has(with, c.choice)) << with;
            EXPECT_LT(with.find(c.table), with.find(c.choice)) << with;
            EXPECT_TRUE(Has(with, "Missed a constraint")) << with;
        } else {
            EXPECT_FALSE(Has(with, "Choosing") || Has(with, "Winner")) << with;
        }
        for (const bb::ChooseCriteria* unasked : {&none, static_cast<const bb::ChooseCriteria*>(nullptr)}) {
            const std::string without = Written(rows, c.format, 0, unasked);
            EXPECT_FALSE(Has(without, "Choosing") || Has(without, "Winner")) << without;
        }
    }
    // The codec's name is text on the page, in the table and in the choice alike.
    const std::string page = Written(rows, bb::CompareFormat::Html, 0, &criteria);
    EXPECT_EQ(Count(page, "<img"), 0u);
    EXPECT_GE(Count(page, "&lt;img src=x onerror=alert(1)&gt;"), 3u);
}

TEST(ChoiceReport, ReportMakesOneChoicePerRunAndSaysWhichRun) {
    std::vector<bb::CompareRun> runs(2);
    runs[0].name = "a.json", runs[0].rows = Rows(), runs[0].hasMachine = true, runs[0].machine.label = "x86";
    runs[1].name = "b.json", runs[1].rows = Rows(), runs[1].hasMachine = true, runs[1].machine.label = "arm";
    runs[1].rows[0].compressMBps = 300;  // on arm zstd:3 meets the constraint
    runs[1].rows[0].compress = Timed(1.0 / 300);
    bb::ChooseCriteria criteria;
    criteria.minCompressMBps = 200;
    const bb::RunsTable table = bb::MatchRuns(runs);
    std::ostringstream text, markdown, html;
    bb::WriteRuns(table, runs, bb::CompareFormat::Table, text, &criteria);
    bb::WriteRuns(table, runs, bb::CompareFormat::Markdown, markdown, &criteria);
    bb::WriteRuns(table, runs, bb::CompareFormat::Html, html, &criteria);
    const std::string t = text.str();
    ASSERT_TRUE(Has(t, "Choice for run A: x86:\nChoosing:")) << t;
    ASSERT_TRUE(Has(t, "Choice for run B: arm:\nChoosing:")) << t;
    EXPECT_TRUE(Has(t.substr(t.find("run A: x86:")), "Winner: lz4:1")) << t;
    EXPECT_TRUE(Has(t.substr(t.find("run B: arm:")), "Winner: zstd:3")) << t;
    EXPECT_TRUE(Has(markdown.str(), "## Choice for run A: x86\n")) << markdown.str();
    EXPECT_TRUE(Has(markdown.str(), "## Choice for run B: arm\n")) << markdown.str();
    EXPECT_TRUE(Has(html.str(), "<h2>Choice for run B: arm</h2>")) << html.str();
}

// The cost of 10^12 source bytes as Choose reckons it, in the words: zstd:3 stores 300 GB, for 12
// months at $0.023 (82.80), sends them 4 times at $0.09 (108.00) and spends 10000 CPU seconds to
// compress and 3 x 2000 to decompress at $0.05 an hour (0.22): 191.02; lz4:1 318.07.
TEST(ChoiceReport, TheCostIsPrintedTermByTermWithChoosesFigures) {
    bb::ChooseCriteria criteria;
    criteria.objective = bb::Objective::Cost;
    criteria.cost = bb::CostModel{0.023, 12, 0.05, 0.09, 3};
    const std::string text = Written(Rows(), bb::CompareFormat::Table, 0, &criteria);
    EXPECT_TRUE(Has(text,
                    "\n  cost per TB of source: $191.02 = storage $82.80 (300 GB for 12 months at $0.023 per "
                    "GB-month) + CPU $0.22 (10000 s to compress + 3 \xC3\x97 2000 s to decompress, at $0.05 per "
                    "core hour) + transfer $108.00 (300 GB sent 4 times at $0.09 per GB)\n"))
        << text;
    EXPECT_TRUE(Has(text, "\n  lz4:1  67% dearer ($318.07 per TB of source); ratio 0.500 (67% larger)")) << text;
}

TEST(ChoiceReport, TheChartHasAnEndToEndPanelWithALinkAndRingsTheChosenRow) {
    const auto rows = Rows();
    const std::string plain = bb::CompareChartSvg(rows);
    EXPECT_FALSE(Has(plain, "end to end"));
    EXPECT_FALSE(Has(plain, "class=\"chosen\""));

    const std::string svg = bb::CompareChartSvg(rows, 100, 1);
    EXPECT_TRUE(Has(svg, "f.txt (1000000 bytes), end to end over 100 Mbit/s</text>")) << svg;
    EXPECT_TRUE(Has(svg, "seconds to compress, send and decompress (log scale; lower is better)"));
    EXPECT_TRUE(Has(svg, "height=\"880.0\"")) << "two panels";
    // Each row's time as a mark with its interval's bar, and the bytes sent as they are.
    EXPECT_TRUE(Has(svg, "<title>zstd:3: ratio 0.3000, end to end 0.03600 s, 95% interval")) << svg;
    EXPECT_TRUE(Has(svg, "<title>lz4:1: ratio 0.5000, end to end 0.04300 s")) << svg;
    EXPECT_TRUE(Has(svg, "<title>sent as they are: 0.08000 s</title>")) << svg;
    EXPECT_GE(Count(svg, "class=\"interval\""), 6u) << "compress, decompress and end to end, each row";
    // lz4:1 ringed at its compress, decompress and end-to-end marks, and the ring in the legends.
    EXPECT_EQ(Count(svg, "<title>chosen: lz4:1</title>"), 3u) << svg;
    EXPECT_EQ(Count(svg, ">chosen</text>"), 2u) << svg;
    // A winner out of range is no winner.
    EXPECT_FALSE(Has(bb::CompareChartSvg(rows, 100, 7), "class=\"chosen\""));
}

}  // namespace
