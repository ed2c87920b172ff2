// The whole input's estimate over a sample as the writers show it: the words of one estimate, and
// the section (or the columns) each format ends with, on rows whose estimates are set here.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "report/formats.h"
#include "report/runs.h"
#include "report/sample_text.h"
#include "report/writers.h"
#include "report_support.h"

namespace {

// The sizes agree with the ratio, 312 / 1000 = 0.312. The estimate stays unset, so a row counts as
// estimated only once a test assigns one.
bb::CompareRow Row(const std::string& file, const std::string& codec, bool allFiles = false) {
    bb::CompareRow row;
    row.file = file;
    row.codec = codec;
    row.sourceBytes = 1000;
    row.compressedBytes = 312;
    row.ratio = 0.312;
    row.verified = true;
    row.allFiles = allFiles;
    return row;
}

// The values are filled in by position and must follow the order of SampleEstimate's fields. The
// fixed 12 is the number of strata, which the headline falls back on when it has no settings.
bb::SampleEstimate Estimate(double ratio, double low, double high, std::int64_t whole, std::int64_t units,
                            std::int64_t unseenBytes = 0, int unseenStrata = 0) {
    return {ratio, low, high, whole, units, unseenBytes, 12, unseenStrata};
}

// A 5% sample of 61,203 files in 12 strata: two files measured, an "all files" row per codec
// estimated, one with strata the sample missed.
std::vector<bb::CompareRow> SampledRows() {
    // The "all files" rows must stay at positions 2 and 5: the estimates are set by index here,
    // and other tests read or clear them by the same index.
    std::vector<bb::CompareRow> rows = {
        Row("a.txt", "zstd:3"), Row("b.log", "zstd:3"), Row("all files", "zstd:3", true),
        Row("a.txt", "LZ4"),    Row("b.log", "LZ4"),    Row("all files", "LZ4", true)};
    // The whole is 1.2 GB, so 0.312 of it is 374.4 MB, written as 374 MB, and the bounds 0.305 and
    // 0.320 give 366 and 384 MB. The last two values are the bytes and the number of strata
    // without a unit in the sample.
    rows[2].estimate = Estimate(0.312, 0.305, 0.320, 1'200'000'000, 3412, 1'200'000, 2);
    rows[5].estimate = Estimate(0.5, 0.49, 0.51, 1'200'000'000, 3412);
    return rows;
}

bb::RunSettings SampledSettings() {
    bb::RunSettings settings;
    settings.sample = {0.05, 1, bb::StrataBy::Extension};
    // The first stratum has 6,203 files and the other eleven 5,000 each, which makes the 61,203
    // files of the headlines.
    for (int i = 0; i < 12; ++i) settings.strata.push_back({"s" + std::to_string(i), i == 0 ? 6203 : 5000, 100000});
    return settings;
}

TEST(SampleReport, AnEstimateInWords) {
    struct Case {
        bb::CompareRow row;
        std::string line;
    };
    // A very small whole checks the rounding: 999 bytes at 0.01234 are 12.3, written as 12, and
    // the bounds give 11.9 and 12.8, written as 12 and 13. One unit and one unseen stratum also
    // bring out the singular words.
    bb::CompareRow blocks = Row("all files", "LZ4", true);
    blocks.blockSize = 65536;
    blocks.threads = 2;
    blocks.estimate = Estimate(0.01234, 0.01187, 0.01281, 999, 1, 10'500'000'000, 1);
    // This row isn't an "all files" row, yet it carries an estimate. Its record count makes the
    // units "records", and 4 TB at 0.2, 0.25 and 0.3 gives 0.80, 1.00 and 1.20 TB.
    bb::CompareRow records = Row("lines of 3 files", "zstd:1 +4K dict");
    records.records = 120;
    records.estimate = Estimate(0.25, 0.2, 0.3, 4'000'000'000'000, 12'000);
    const Case cases[] = {
        {SampledRows()[2],
         "zstd:3: ratio 0.312 (0.305 to 0.320), 1.20 GB -> 374 MB (366 to 384 MB), from 3,412 files; 2 strata "
         "(1.20 MB) had no unit in the sample: taken at the sample's ratio"},
        {blocks,
         "LZ4, block 64K, 2 threads: ratio 0.0123 (0.0119 to 0.0128), 999 bytes -> 12 bytes (12 to 13 bytes), from 1 "
         "block; 1 stratum (10.5 GB) had no unit in the sample: taken at the sample's ratio"},
        {records,
         "zstd:1 +4K dict: ratio 0.250 (0.200 to 0.300), 4.00 TB -> 1.00 TB (0.80 to 1.20 TB), from 12,000 records"},
    };
    for (const Case& c : cases) EXPECT_EQ(bb::report::EstimateLine(bb::report::WordsOf(c.row)), c.line);
}

// What the headline can say of the sample: all of it given the run's settings, the strata's count
// alone for a run saved without them, no files measured for records (every file is read).
TEST(SampleReport, TheHeadlineSaysWhatItKnows) {
    std::vector<bb::CompareRow> records = {Row("lines of 2 files", "LZ4")};
    records[0].records = 50;
    records[0].estimate = Estimate(0.5, 0.4, 0.6, 1000, 3);
    // The shard changes "the whole input" to "the whole of shard 2 of 5" and the strata's wording,
    // while the file count still comes from the strata.
    bb::RunSettings shard = SampledSettings();
    shard.shard = {2, 5};
    shard.sample.by = bb::StrataBy::TopFolder;
    const bb::RunSettings settings = SampledSettings();
    // Without settings the rate, seed and file count are unknown, and only the 12 strata stored in
    // the estimate remain. Where settings are given, "2 of 61,203 files" counts a.txt and b.log
    // once each, although both have a row per codec.
    EXPECT_EQ(bb::report::EstimateHeadline(SampledRows(), nullptr),
              "Estimated for the whole input from a sample: 12 strata");
    EXPECT_EQ(bb::report::EstimateHeadline(records, &settings),
              "Estimated for the whole input from a 5% sample (seed 1, strata by extension): 61,203 files, 12 strata");
    EXPECT_EQ(bb::report::EstimateHeadline(SampledRows(), &shard),
              "Estimated for the whole of shard 2 of 5 from a 5% sample (seed 1, strata by top folder): 2 of 61,203 "
              "files, 12 strata");
}

// Each format after its table: the headline of the sample, then a line (a table's row, CSV's
// columns) per estimated row; a run without estimates has none of it.
TEST(SampleReport, EveryFormatEndsWithTheEstimates) {
    const std::string headline =
        "Estimated for the whole input from a 5% sample (seed 1, strata by extension): 2 of 61,203 files, 12 strata";
    // The text stops before the note on unseen strata, so the table's case can add its start.
    // Markdown needs its own spelling because it escapes the arrow's angle bracket.
    const std::string zstd =
        "zstd:3: ratio 0.312 (0.305 to 0.320), 1.20 GB -> 374 MB (366 to 384 MB), from 3,412 files";
    const std::string lz4 = "LZ4: ratio 0.500 (0.490 to 0.510), 1.20 GB -> 600 MB (588 to 612 MB), from 3,412 files";
    struct Case {
        bb::CompareFormat format;
        std::vector<std::string> said;
    };
    // The pieces are searched for within the output, so the rest of each format may change freely.
    // In CSV, 1200000000 at 0.312 is 374400000, and a row without an estimate keeps its columns
    // but leaves them empty.
    const Case cases[] = {
        {bb::CompareFormat::Table, {"\n" + headline + "\n  " + zstd + "; 2 strata", "\n  " + lz4 + "\n"}},
        {bb::CompareFormat::Markdown,
         {"\n" + headline + ".\n\n- " + "zstd:3: ratio 0.312 (0.305 to 0.320), 1.20 GB -\\> 374 MB",
          "\n- LZ4: ratio 0.500"}},
        {bb::CompareFormat::Html,
         {"<h2>Estimated for the whole input</h2>\n<p>" + headline + ".</p>",
          "<td>zstd:3</td><td class=\"n\">0.312 (0.305 to 0.320)</td><td class=\"n\">1.20 GB</td><td class=\"n\">374 "
          "MB "
          "(366 to 384 MB)</td><td class=\"n\">3,412 files</td><td>2 strata (1.20 MB) had no unit in the sample",
          "<td>LZ4</td><td class=\"n\">0.500 (0.490 to 0.510)</td>"}},
        {bb::CompareFormat::Csv,
         {",est_ratio,est_ratio_low,est_ratio_high,est_whole_bytes,est_whole_compressed\n",
          ",0.312000,0.305000,0.320000,1200000000,374400000\n", ",0.500000,0.490000,0.510000,1200000000,600000000\n",
          ",false,,,,,,\n"}},
    };
    const bb::RunSettings settings = SampledSettings();
    for (const Case& c : cases) {
        std::ostringstream sampled, plain;
        bb::WriteCompareRows(SampledRows(), c.format, sampled, nullptr, &settings);
        std::vector<bb::CompareRow> rows = SampledRows();
        // The plain run gets the same rows and settings with only the estimates removed, which
        // shows that the estimates, not the sample settings, bring in the section.
        for (bb::CompareRow& row : rows) row.estimate.reset();
        bb::WriteCompareRows(rows, c.format, plain, nullptr, &settings);
        for (const std::string& said : c.said) EXPECT_NE(sampled.str().find(said), std::string::npos) << said;
        // Leaving off the first letter catches both "Estimated" and "estimate". The CSV columns
        // are named est_..., so they need the second check.
        EXPECT_EQ(plain.str().find("stimate"), std::string::npos);
        EXPECT_EQ(plain.str().find("est_ratio"), std::string::npos);
    }
}

// Runs side by side: a shard's settings say which shard it is, and each run's estimates follow the
// tables under its label; CSV gives each run's row its estimate.
TEST(SampleReport, SeveralRunsNameTheirShardAndTheirEstimates) {
    std::vector<bb::CompareRun> runs(2);
    for (int i = 0; i < 2; ++i) {
        // The first run is shard3.json from node1 with shard 3 of 8, the second shard4.json from
        // node2 with shard 4 of 8.
        runs[i].name = "shard" + std::to_string(i + 3) + ".json";
        runs[i].hasMachine = true;
        runs[i].machine.label = "node" + std::to_string(i + 1);
        runs[i].rows = SampledRows();
        runs[i].settings = SampledSettings();
        runs[i].settings->shard = {i + 3, 8};
    }
    // The second run loses its estimates but keeps its sample settings. Its shard must still be
    // named, but no section may follow for node2. This is done before the runs are matched, so
    // that the table and the runs passed to the writer agree.
    runs[1].rows[2].estimate.reset();
    runs[1].rows[5].estimate.reset();
    const bb::RunsTable table = bb::MatchRuns(runs);
    const auto written = [&](bb::CompareFormat format) {
        std::ostringstream out;
        bb::WriteRuns(table, runs, format, out);
        return out.str();
    };
    const std::string headline =
        "Estimated for the whole of shard 3 of 8 from a 5% sample (seed 1, strata by extension): 2 of 61,203 files, "
        "12 strata";
    const std::string text = written(bb::CompareFormat::Table);
    EXPECT_NE(text.find("sample 5% (seed 1, strata by extension), shard 3 of 8"), std::string::npos) << text;
    EXPECT_NE(text.find("shard 4 of 8"), std::string::npos);
    EXPECT_NE(text.find("\nrun A: node1: " + headline + "\n  zstd:3: ratio 0.312"), std::string::npos) << text;
    EXPECT_EQ(text.find("node2: Estimated"), std::string::npos);
    EXPECT_NE(written(bb::CompareFormat::Markdown).find("run A: node1: " + headline + ".\n\n- zstd:3"),
              std::string::npos);
    EXPECT_NE(
        written(bb::CompareFormat::Html).find("<h3>Estimated for the whole input: run A: node1</h3>\n<p>" + headline),
        std::string::npos);
    const std::string csv = written(bb::CompareFormat::Csv);
    EXPECT_NE(csv.find(",est_whole_compressed\n"), std::string::npos);
    // Exactly one line may end in these values: the first run's "all files" row for zstd:3. A
    // second would mean that an estimate had leaked into the other run's row.
    EXPECT_EQ(reporttest::Count(csv, ",0.312000,0.305000,0.320000,1200000000,374400000\n"), 1u) << csv;
}

}  // namespace
