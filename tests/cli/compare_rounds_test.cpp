// What each format says of a headline's rounds: its interval (or that there is none), its clock,
// the fastest round beside it and a tie with the file's fastest; and the rounds kept in the JSON,
// read back exactly, with older files still read as they were saved.
#include <gtest/gtest.h>

#include "cli/compare_support.h"
#include "report/columns.h"
#include "report/runs.h"

namespace {

using namespace comparetest;

// Two rows of one file measured in the same rounds: LZ4 with eight rounds of the wall clock (an
// interval) and three of decompression (none), Snappy on a busy machine (CPU time the headline),
// tied with LZ4 in compression.
std::vector<bb::CompareRow> MeasuredRows() {
    std::vector<bb::CompareRow> rows{MadeRow("f", "LZ4", 1000000, 500000, 0.5, std::nullopt, std::nullopt, true, false),
                                     MadeRow("f", "Snappy", 1000000, 600000, 0.6, std::nullopt, std::nullopt, true, false)};
    rows[0].compress = bb::Summarize(Rounds(0.001, 8), Rounds(0.001, 8));
    rows[0].decompress = bb::Summarize({0.0005, 0.0006, 0.0004}, {0.0005, 0.0006, 0.0004});
    // Wall time twice the CPU time: another process had half the processor.
    rows[1].compress = bb::Summarize(Rounds(0.002, 8), Rounds(0.001, 8), true);
    rows[1].decompress = rows[0].decompress;
    rows[1].tiedCompress = true;
    for (bb::CompareRow& row : rows) {
        row.roundGroup = 1;
        row.compressMBps = bb::MegabytesPerSecond(row.sourceBytes, row.compress->median);
        row.decompressMBps = bb::MegabytesPerSecond(row.sourceBytes, row.decompress->median);
    }
    return rows;
}

std::string Written(const std::vector<bb::CompareRow>& rows, bb::CompareFormat format) {
    std::ostringstream out;
    bb::WriteCompareRows(rows, format, out);
    return out.str();
}

TEST(CompareRounds, TableAndMarkdownShowTheIntervalTheClockTheFastestAndTheTie) {
    for (const auto format : {bb::CompareFormat::Table, bb::CompareFormat::Markdown}) {
        const std::string text = Written(MeasuredRows(), format);
        const auto lines = Lines(text);
        ASSERT_GE(lines.size(), 4u) << text;
        const bool markdown = format == bb::CompareFormat::Markdown;
        const auto heading = Cells(lines[0], markdown), lz4 = Cells(lines[2], markdown),
                   snappy = Cells(lines[3], markdown);
        ASSERT_EQ(heading.size(), lz4.size()) << text;
        ASSERT_EQ(heading.size(), snappy.size()) << text;
        const struct {
            const std::vector<std::string>& row;
            const char* column;
            int nth;
            const char* cell;
        } cases[] = {
            {lz4, "compress MB/s", 0, "740.74"},  // the median, 1.35 ms
            {lz4, "\xC2\xB1%", 0, "25.9"},
            {lz4, "\xC2\xB1%", 1, "n=3, no interval"},
            {lz4, "clock", 0, "wall"},
            {lz4, "fastest", 0, "1000.00"},
            // The headline is CPU time, said so, with the wall clock's median of the same rounds beside it.
            {snappy, "compress MB/s", 0, "740.74 \xE2\x89\x88"},
            {snappy, "clock", 0, "cpu"},
            {snappy, "compress wall MB/s", 0, "370.37"},
            {snappy, "compress CPU MB/s", 0, "740.74"},
            {snappy, "fastest", 0, "500.00"},  // the fastest is of the wall clock
            {snappy, "decompress MB/s", 0, "2000.00"},
        };
        for (const auto& c : cases)
            EXPECT_EQ(CellOf(heading, c.row, c.column, c.nth), c.cell) << c.column << "\n" << text;
        EXPECT_NE(text.find("\xE2\x89\x88: cannot be told apart from the fastest row of its file"), std::string::npos)
            << text;
        EXPECT_NE(text.find("clock cpu: the machine was busy"), std::string::npos) << text;
    }
    // Without a tie or a busy machine, no legend and no clock column.
    std::vector<bb::CompareRow> quiet = MeasuredRows();
    quiet.resize(1);
    const std::string table = Written(quiet, bb::CompareFormat::Table);
    EXPECT_EQ(Lines(table).size(), 3u) << table;
    EXPECT_EQ(table.find("clock"), std::string::npos) << table;
}

TEST(CompareRounds, CsvCarriesTheIntervalTheClockTheRoundsAndTheTie) {
    const auto lines = Lines(Written(MeasuredRows(), bb::CompareFormat::Csv));
    ASSERT_EQ(lines.size(), 3u);
    const auto split = [](const std::string& line) {
        std::vector<std::string> fields;
        std::istringstream in(line);
        for (std::string field; std::getline(in, field, ',');) fields.push_back(field);
        if (line.ends_with(",")) fields.emplace_back();
        return fields;
    };
    const auto names = split(lines[0]), lz4 = split(lines[1]), snappy = split(lines[2]);
    ASSERT_EQ(names.size(), lz4.size());
    const auto field = [&](const std::vector<std::string>& row, const std::string& name) {
        const auto at = std::find(names.begin(), names.end(), name);
        return at == names.end() ? "(no field " + name + ")" : row[static_cast<std::size_t>(at - names.begin())];
    };
    const struct {
        const std::vector<std::string>& row;
        const char* name;
        const char* value;
    } cases[] = {
        {lz4, "compress_median_mbps", "740.74"},
        {lz4, "compress_interval_low_mbps", "588.24"},  // 1.7 ms
        {lz4, "compress_interval_high_mbps", "1000.00"},
        {lz4, "compress_precision_pct", "25.93"},
        {lz4, "compress_rounds", "8"},
        {lz4, "compress_clock", "wall"},
        {lz4, "compress_fastest_mbps", "1000.00"},
        {lz4, "decompress_interval_low_mbps", ""},
        {lz4, "decompress_precision_pct", ""},
        {lz4, "decompress_rounds", "3"},
        {lz4, "round_group", "1"},
        {lz4, "compress_tied_fastest", "false"},
        {snappy, "compress_clock", "cpu"},
        {snappy, "compress_wall_mbps", "370.37"},
        {snappy, "compress_cpu_mbps", "740.74"},
        {snappy, "compress_tied_fastest", "true"},
    };
    for (const auto& c : cases) EXPECT_EQ(field(c.row, c.name), c.value) << c.name;
}

// What is written is read back: the rounds as written, the interval, the clock, the fastest, the
// round group and the ties; the row's speed is its median again.
TEST(CompareRounds, JsonKeepsTheRoundsAndWhatStandsOnThem) {
    std::vector<bb::CompareRow> rows = MeasuredRows();
    // Figures as the JSON writes them, six significant digits, so that they come back as they were.
    rows[0].compress = bb::Summarize({0.00123457, 0.001, 0.0011, 0.0017, 0.0012, 0.0013, 0.0014, 0.0015},
                                     {0.0012, 0.001, 0.0011, 0.0016, 0.0012, 0.0013, 0.0014, 0.0015});
    rows[0].compressMBps = bb::MegabytesPerSecond(1000000, rows[0].compress->median);
    const std::string json = Written(rows, bb::CompareFormat::Json);
    EXPECT_NE(json.find("\"rounds\": {\"wall\": [0.00123457, 0.001, 0.0011, 0.0017, "), std::string::npos) << json;
    const auto back = bb::ReadCompareJson(json, "run.json");
    ASSERT_EQ(back.size(), rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        for (const auto phase : {&bb::CompareRow::compress, &bb::CompareRow::decompress}) {
            const bb::Timing &was = *(rows[i].*phase), &now = *(back[i].*phase);
            EXPECT_EQ(now.wall, was.wall) << i;
            EXPECT_EQ(now.cpu, was.cpu) << i;
            EXPECT_EQ(now.cpuClock, was.cpuClock) << i;
            EXPECT_EQ(now.fastest, was.fastest) << i;
            ASSERT_EQ(now.interval.has_value(), was.interval.has_value()) << i;
            if (was.interval) {
                EXPECT_EQ(now.interval->low, was.interval->low) << i;
                EXPECT_EQ(now.interval->high, was.interval->high) << i;
            }
            for (const auto& [a, b] : {std::pair(now.median, was.median), {now.wallMedian, was.wallMedian},
                                       {now.cpuMedian, was.cpuMedian}})
                EXPECT_NEAR(a / b, 1, 1e-11) << i;
        }
        EXPECT_NEAR(*back[i].compressMBps / *rows[i].compressMBps, 1, 1e-11) << i;
        EXPECT_EQ(back[i].roundGroup, 1);
        EXPECT_EQ(back[i].tiedCompress, rows[i].tiedCompress);
        EXPECT_EQ(back[i].tiedDecompress, rows[i].tiedDecompress);
    }
}

// A phase of a run saved before the rounds were kept: its figures as they were.
std::string OldPhase() {
    return "{\"fastest_mbps\": 1000.00, \"median_mbps\": 800.00, \"fastest_seconds\": 0.001, \"median_seconds\": "
           "0.00125, \"p10_seconds\": 0.0011, \"p90_seconds\": 0.0014, \"cpu_seconds\": 0.0012, \"iterations\": 40}";
}

std::string RowText(const std::string& compress, const std::string& speed = "null") {
    return "{\"file\": \"f\", \"codec\": \"LZ4\", \"block_size\": 0, \"threads\": 1, \"source_bytes\": 1000000, "
           "\"compress_mbps\": " +
           speed + ", \"compress\": " + compress + ", \"decompress\": null}";
}

// Its headline stays the fastest, as saved: the files and the changes against them rely on it.
TEST(CompareRounds, ASchemaTwoFileReadsWithItsOldFigures) {
    for (const char* schema : {"\"schema\": 2, ", ""}) {
        const auto run = bb::ReadCompareRun(std::string("{") + schema + "\"rows\": [" + RowText(OldPhase(), "1000.00") +
                                                "]}",
                                            "old.json");
        ASSERT_EQ(run.rows.size(), 1u);
        const bb::CompareRow& row = run.rows[0];
        EXPECT_DOUBLE_EQ(*row.compressMBps, 1000);
        ASSERT_TRUE(row.compress.has_value());
        EXPECT_EQ(row.compress->median, 0.00125);
        EXPECT_EQ(row.compress->wallMedian, 0.00125);
        EXPECT_EQ(row.compress->fastest, 0.001);
        EXPECT_FALSE(row.compress->interval.has_value());
        EXPECT_FALSE(row.compress->cpuClock);
        EXPECT_TRUE(row.compress->wall.empty());
        EXPECT_EQ(bb::report::IntervalText(*row.compress), "no interval");
        // Written again, it reads back the same: no clock, so the fastest stays its headline.
        const std::string again = Written(run.rows, bb::CompareFormat::Json);
        EXPECT_EQ(again.find("\"clock\""), std::string::npos) << again;
        EXPECT_DOUBLE_EQ(*bb::ReadCompareJson(again, "again.json")[0].compressMBps, 1000);
    }
}

// A phase of schema 3 with the rounds given, one of its fields replaced.
std::string NewPhase(const std::string& rounds, const std::string& more = "") {
    return "{\"clock\": \"wall\", \"fastest_seconds\": 0.001, \"median_seconds\": 0.0012, \"p10_seconds\": 0.001, "
           "\"p90_seconds\": 0.0014, \"cpu_seconds\": 0.0012, \"wall_seconds\": 0.0012, \"iterations\": 8" +
           more + ", \"rounds\": " + rounds + "}";
}

TEST(CompareRounds, MalformedRoundsAreRefusedNamingTheFileAndTheField) {
    std::string tooMany = "{\"wall\": [";
    for (int i = 0; i <= 100000; ++i) tooMany += i == 0 ? "0.001" : ", 0.001";
    tooMany += "]}";
    const std::string at = "run.json: row 1: \"compress\": ";
    const struct {
        std::string phase;
        std::string message;
    } cases[] = {
        {NewPhase("{\"wall\": [0.001, -0.002]}"), at + "\"rounds\": \"wall\": figure 2 is not a time (it is negative)"},
        {NewPhase("{\"wall\": [0.001, \"fast\"]}"), at + "\"rounds\": \"wall\": figure 2 is not a number"},
        {NewPhase("{\"wall\": [0.001, 0]}"), at + "\"rounds\": \"wall\": figure 2 is 0, not a time above 0"},
        {NewPhase("{\"cpu\": [1e999]}"), at + "\"rounds\": \"cpu\": figure 1 is not a number"},
        {NewPhase("{\"wall\": [0.001, [0.001]]}"), at + "\"rounds\": \"wall\": figure 2 is not a number"},
        {NewPhase("{\"wall\": [null]}"), at + "\"rounds\": \"wall\": figure 1 is not a number"},
        {NewPhase(tooMany), at + "\"rounds\": \"wall\": figure 100001 is one too many"},
        {NewPhase("{\"wall\": 0.001}"), at + "\"rounds\": \"wall\" is not a list"},
        {NewPhase("[0.001]"), at + "\"rounds\" is not an object"},
        {NewPhase("{\"wall\": [0.001], \"wall\": [0.001]}"), "run.json: not a compare JSON file: \"wall\" given twice"},
        {NewPhase("{\"wall\": [0.001, 0.002], \"cpu\": [0.001]}"), at + "\"rounds\": \"cpu\" has 1 figures, \"wall\" 2"},
        {NewPhase("{\"wall\": [0.001]}", ", \"round_count\": 2"), at + "\"round_count\" is 2, but"},
        {NewPhase("{\"wall\": [0.001]}", ", \"clock\": \"gpu\""), at + "\"clock\" is \"gpu\", not \"wall\" or \"cpu\""},
        {NewPhase("{\"wall\": [0.001]}", ", \"interval_low_seconds\": 0.0013, \"interval_high_seconds\": 0.0011"),
         at + "\"interval_low_seconds\" is above \"interval_high_seconds\""},
        {NewPhase("{\"wall\": [0.001]}", ", \"interval_low_mbps\": 500"), at + "\"interval_low_mbps\" is 500, but"},
        {OldPhase().insert(1, "\"rounds\": {\"wall\": [0.001]}, "), at + "\"clock\" is missing"},
    };
    for (const auto& c : cases) {
        try {
            bb::ReadCompareJson("{\"schema\": 3, \"rows\": [" + RowText(c.phase) + "]}", "run.json");
            ADD_FAILURE() << "accepted " << c.phase.substr(0, 200);
        } catch (const bb::Error& e) {
            EXPECT_TRUE(std::string(e.what()).starts_with(c.message)) << e.what() << "\nnot " << c.message;
        }
    }
    // The same figures well formed read.
    EXPECT_EQ(bb::ReadCompareJson("{\"schema\": 3, \"rows\": [" + RowText(NewPhase("{\"wall\": [0.001, 0.0012]}")) +
                                  "]}",
                                  "run.json")[0]
                  .compress->wall.size(),
              2u);
}

// report's tables of several runs show each run's headline with its interval, or that it has none.
TEST(CompareRounds, SeveralRunsShowEachHeadlineWithItsInterval) {
    std::vector<bb::CompareRun> runs(2);
    runs[0].name = "a.json";
    runs[1].name = "b.json";
    runs[0].rows = MeasuredRows();
    runs[0].rows.resize(1);
    runs[1].rows = runs[0].rows;
    runs[1].rows[0].compress = bb::Summarize(Rounds(0.002, 8), Rounds(0.001, 8), true);
    runs[1].rows[0].compressMBps = bb::MegabytesPerSecond(1000000, runs[1].rows[0].compress->median);
    const bb::RunsTable table = bb::MatchRuns(runs);
    for (const auto format : {bb::CompareFormat::Table, bb::CompareFormat::Markdown}) {
        std::ostringstream out;
        bb::WriteRuns(table, runs, format, out);
        for (const char* cell : {"740.74 \xC2\xB1" "25.9%", "2000.00 (n=3, no interval)", "740.74 \xC2\xB1" "25.9% cpu"})
            EXPECT_NE(out.str().find(cell), std::string::npos) << cell << "\n" << out.str();
    }
    std::ostringstream csv;
    bb::WriteRuns(table, runs, bb::CompareFormat::Csv, csv);
    EXPECT_NE(csv.str().find(",588.24,1000.00,25.93,8,wall,,,,3,wall\n"), std::string::npos) << csv.str();
    EXPECT_NE(csv.str().find(",588.24,1000.00,25.93,8,cpu,,,,3,wall\n"), std::string::npos) << csv.str();
}

}  // namespace
