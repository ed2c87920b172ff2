// The compare command through the program, and the reader of an earlier run's JSON (--baseline).
#include <gtest/gtest.h>

#include "cli/compare_support.h"

namespace {

namespace fs = std::filesystem;
using namespace comparetest;

// ---------------------------------------------------------------- the command

TEST(CompareCommand, UsageErrorsExitTwo) {
    for (const char* args : {"", "--nope f", "--codecs lz5 f", "--time x f", "--loops -3 f", "--format yaml f"}) {
        const Result r = Cli(args);
        EXPECT_EQ(r.status, 2) << args;
        EXPECT_NE(r.err.find("Usage:"), std::string::npos) << args;
        EXPECT_EQ(r.out, "") << args;
    }
}

TEST(CompareCommand, UnreadableFileExitsOneAndTheOthersAreStillReported) {
    bbtest::TempDir dir;
    bbtest::TempDir elsewhere;
    bbtest::WriteFile(dir / "one.json", std::string("{\"a\": 1}"));
    bbtest::WriteFile(dir / "two.json", std::string("[1, 2, 3]"));
    const std::string chart = elsewhere / "chart.svg";
    const Result r =
        Cli("--time 0 --codecs memcpy --format json --chart " + ShellQuote(chart) + " " + ShellQuote(dir / "one.json") +
            " " + ShellQuote(dir / "missing.json") + " " + ShellQuote(dir / "two.json"));
    EXPECT_EQ(r.status, 1);
    // Beside the failure only a warning about a busy machine may stand.
    for (const std::string& line : Lines(r.err)) {
        if (!line.starts_with("warning: ")) {
            EXPECT_EQ(line, "Cannot open file \"" + (dir / "missing.json") + "\". No such file or directory.");
        }
    }
    EXPECT_NE(r.err.find("Cannot open file"), std::string::npos);
    const Json doc = JsonReader(r.out).ReadDocument();
    const auto& list = RowsOf(doc);
    ASSERT_EQ(list.size(), 3u) << r.out;  // two files and their "all files" row
    const auto fileOf = [&](std::size_t i) {
        return std::get<std::string>(std::get<std::map<std::string, Json>>(list[i].value).at("file").value);
    };
    EXPECT_EQ(fileOf(1), dir / "two.json");
    EXPECT_EQ(fileOf(2), "all files");
    const auto& top = std::get<std::map<std::string, Json>>(doc.value);
    EXPECT_EQ(top.count("machine"), 1u);
    EXPECT_TRUE(fs::exists(chart));
    // Nothing is written beside the sources.
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir.path())) ++entries;
    EXPECT_EQ(entries, 2u);
}

// An earlier run's JSON as the baseline: every row gets its change; Markdown says what it ran on;
// --sort orders by ratio.
// Threads beyond the blocks are said on the error stream; the figures still come.
TEST(CompareCommand, ThreadsWithoutBlocksToRunAreTold) {
    bbtest::TempDir dir;
    bbtest::WriteFile(dir / "five", std::string("12345"));
    const std::string file = ShellQuote(dir / "five");
    const Result one = Cli("--time 0 --threads 4 --codecs memcpy " + file);
    EXPECT_EQ(one.status, 0) << one.err;
    EXPECT_NE(one.err.find("five: one block runs on one thread; give --block SIZE to use 4 threads"), std::string::npos)
        << one.err;
    const Result some = Cli("--time 0 --threads 4 --block 2 --codecs memcpy " + file);
    EXPECT_NE(some.err.find("five: 3 blocks keep 3 of 4 threads busy"), std::string::npos) << some.err;
    const Result enough = Cli("--time 0 --threads 4 --block 1 --codecs memcpy " + file);
    EXPECT_EQ(enough.err.find("thread"), std::string::npos) << enough.err;
}

TEST(CompareCommand, BaselineSortAndWhatWasMeasured) {
    bbtest::TempDir dir;
    bbtest::WriteFile(dir / "s.json", bbtest::SampleJson());
    const std::string codecs = "--time 0 --codecs memcpy,SynLZ " + ShellQuote(dir / "s.json");
    const Result old = Cli("--format json " + codecs);
    ASSERT_EQ(old.status, 0) << old.err;
    bbtest::WriteFile(dir / "old.json", old.out);
    EXPECT_EQ(bb::ReadCompareJson(old.out).size(), 2u);

    const Result now = Cli("--sort ratio --baseline " + ShellQuote(dir / "old.json") + " " + codecs);
    ASSERT_EQ(now.status, 0) << now.err;
    const auto lines = Lines(now.out);
    // The heading, its rule and the two rows; a legend may follow after a blank line (a busy
    // machine's figures are of CPU time, and say so).
    ASSERT_GE(lines.size(), 4u) << now.out;
    if (lines.size() > 4) {
        EXPECT_EQ(lines[4], "") << now.out;
    }
    EXPECT_NE(lines[0].find("change"), std::string::npos) << lines[0];
    EXPECT_NE(lines[2].find("SynLZ"), std::string::npos) << "smallest ratio first: " << now.out;
    for (std::size_t i = 2; i < 4; ++i) EXPECT_TRUE(ShowsChange(lines[i])) << lines[i];

    const Result md = Cli("--format markdown " + codecs);
    EXPECT_TRUE(md.out.starts_with("Measured on ")) << md.out;
    EXPECT_NE(md.out.find("Libraries: SynLZ "), std::string::npos) << md.out;
    // The timing's own cost, so that a reader sees the floor under the figures.
    EXPECT_NE(md.out.find("Timing floor: a clock reading "), std::string::npos) << md.out;
    EXPECT_NE(old.out.find("\"clock_ns\": "), std::string::npos) << old.out;
    EXPECT_NE(old.out.find("\"handoff_ns\": "), std::string::npos) << old.out;

    const Result bad = Cli("--baseline " + ShellQuote(dir / "s.json") + " " + codecs);
    EXPECT_EQ(bad.status, 1);
    EXPECT_NE(bad.err.find(dir / "s.json" + ": not a compare JSON file"), std::string::npos) << bad.err;
}

// A baseline whose file had another size measured another file: its rows are not compared (no
// +3822% from the sizes' ratio), and the row says so in every text format; the rows of a file of
// the same size still are.
TEST(CompareCommand, BaselineOfAnotherSizeIsNotComparedAndTheRowSaysSo) {
    bbtest::TempDir dir;
    bbtest::WriteFile(dir / "grows", std::string(1000, 'a'));
    bbtest::WriteFile(dir / "stays", std::string(1000, 'b'));
    const std::string files = ShellQuote(dir / "grows") + " " + ShellQuote(dir / "stays");
    const Result old = Cli("--time 0 --codecs memcpy,LZ4 --format json " + files);
    ASSERT_EQ(old.status, 0) << old.err;
    bbtest::WriteFile(dir / "old.json", old.out);
    bbtest::WriteFile(dir / "grows", std::string(40000, 'a'));
    for (const char* format : {"table", "markdown", "html"}) {
        const Result now = Cli("--time 0 --codecs memcpy,LZ4 --format " + std::string(format) + " --baseline " +
                               ShellQuote(dir / "old.json") + " " + files);
        ASSERT_EQ(now.status, 0) << now.err;
        std::size_t grown = 0, compared = 0;
        for (const std::string& line : Lines(now.out)) {
            if (std::string(format) == "html" && !line.starts_with("<tr>")) continue;  // the chart names rows too
            if (line.find("grows") != std::string::npos && line.find("LZ4") != std::string::npos) {
                ++grown;
                EXPECT_NE(line.find("not compared: 1000 bytes before"), std::string::npos) << format << ": " << line;
                EXPECT_FALSE(ShowsChange(line)) << format << ": " << line;
            }
            if (line.find("stays") != std::string::npos && line.find("LZ4") != std::string::npos) {
                ++compared;
                EXPECT_TRUE(ShowsChange(line)) << format << ": " << line;
            }
        }
        EXPECT_EQ(grown, 1u) << format << ": " << now.out;
        EXPECT_EQ(compared, 1u) << format << ": " << now.out;
    }
}

// A folder stands for the regular files inside it, walked as the workbench walks it: each folder's
// files by name, then its subfolders; links and special files are passed over with a note.
TEST(CompareCommand, FoldersAreWalkedSortedWithoutFollowingLinks) {
    bbtest::TempDir dir;
    const std::string top = dir / "in";
    fs::create_directories(top + "/sub/deeper");
    fs::create_directories(top + "/a-folder");
    for (const char* name : {"b.txt", "a.txt", "sub/deeper/d.txt", "sub/c.txt", "a-folder/z.txt", ".hidden"})
        bbtest::WriteFile(top + "/" + name, std::string("{\"x\": 1}"));
    fs::create_symlink(top + "/a.txt", top + "/link-to-file");
    fs::create_directory_symlink(top, top + "/sub/loop");
    ASSERT_EQ(mkfifo((top + "/pipe").c_str(), 0600), 0);
    const std::string other = dir / "other.json";
    bbtest::WriteFile(other, std::string("[1]"));

    const Result r = Cli("--time 0 --codecs memcpy --format csv " + ShellQuote(top) + " " + ShellQuote(other));
    EXPECT_EQ(r.status, 0) << r.err;
    std::vector<std::string> files;
    for (const std::string& line : Lines(r.out))
        if (!line.starts_with("file,")) files.push_back(line.substr(0, line.find(',')));
    const std::vector<std::string> expected{top + "/.hidden",   top + "/a.txt",         top + "/b.txt",
                                            top + "/a-folder/z.txt", top + "/sub/c.txt", top + "/sub/deeper/d.txt",
                                            other,              "all files"};
    EXPECT_EQ(files, expected) << r.out;
    EXPECT_NE(r.err.find("skipped: link not followed: " + top + "/link-to-file\n"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("skipped: link not followed: " + top + "/sub/loop\n"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("skipped: not a regular file: " + top + "/pipe\n"), std::string::npos) << r.err;

    // A folder with nothing to measure says so.
    fs::create_directory(dir / "empty");
    const Result none = Cli("--time 0 --codecs memcpy " + ShellQuote(dir / "empty") + " " + ShellQuote(other));
    EXPECT_EQ(none.status, 0) << none.err;
    EXPECT_NE(none.err.find("skipped: no regular files in folder: " + (dir / "empty")), std::string::npos) << none.err;
}

// A folder that cannot be listed fails the run, though every file found was measured: the
// measurement's own flag once overwrote what the walk had found.
TEST(CompareCommand, UnreadableFolderMakesTheExitStatusOne) {
    if (bbtest::RanAsUnprivilegedUser({BLOCKBENCH_CLI})) return;  // root reads every folder
    bbtest::TempDir dir;
    const fs::path in = dir.path() / "in";
    fs::create_directories(in / "locked");
    bbtest::WriteFile(in / "a", "some bytes");
    fs::permissions(in / "locked", fs::perms::none);
    const Result r = bbtest::RunCommand(ShellQuote(bbtest::ReachablePath(BLOCKBENCH_CLI)) +
                                        " compare --time 0 --codecs memcpy " + ShellQuote(in));
    fs::permissions(in / "locked", fs::perms::owner_all);
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find("cannot read folder: "), std::string::npos) << r.err;
    EXPECT_NE(r.out.find("memcpy"), std::string::npos) << r.out;
}

// ---------------------------------------------------------------- the baseline reader

// One row as the JSON writer prints it, with one field's value replaced when field is given.
std::string BaselineRow(const std::string& field = "", const std::string& value = "") {
    std::vector<std::pair<std::string, std::string>> fields{
        {"file", "\"a.json\""}, {"codec", "\"LZ4\""}, {"level", "null"}, {"block_size", "0"}, {"threads", "1"},
        {"all_files", "false"}, {"source_bytes", "1000"}, {"compressed_bytes", "352"}, {"ratio", "0.3520"},
        {"compress_mbps", "512.50"}, {"decompress_mbps", "null"}, {"verified", "true"},
        {"pareto_compress", "false"}, {"pareto_decompress", "true"},
        {"compress", "{\"fastest_mbps\": 512.50, \"fastest_seconds\": 0.000001951, \"median_seconds\": 0.000002, "
                     "\"p10_seconds\": 0.0000019, \"p90_seconds\": 0.0000021, \"cpu_seconds\": 0.000002, "
                     "\"iterations\": 5, \"heap_bytes\": null}"},
        {"decompress", "null"}};
    std::string text = "{";
    for (const auto& [name, text_value] : fields) {
        if (name == field && value == "<absent>") continue;
        text += (text.size() > 1 ? ", \"" : "\"") + name + "\": " + (name == field ? value : text_value);
    }
    return text + "}";
}
std::string BaselineDoc(const std::string& rows) { return "{\"machine\": {\"cores\": 2}, \"rows\": [" + rows + "]}"; }

TEST(CompareBaseline, ReadsTheWritersRowsAndRefusesWhatItDidNotWrite) {
    const auto rows = bb::ReadCompareJson(BaselineDoc(BaselineRow() + ", " + BaselineRow("threads", "4")), "OLD.json");
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].codec, "LZ4");
    EXPECT_EQ(rows[1].threads, 4u);
    ASSERT_TRUE(rows[0].compress.has_value());
    EXPECT_EQ(rows[0].compress->iterations, 5);
    EXPECT_FALSE(rows[0].decompress.has_value());

    // The second row carries the fault, so the message names row 2 and the field.
    const struct {
        const char* field;
        const char* value;
        const char* message;
    } cases[] = {
        {"compress_mbps", "\"fast\"", "OLD.json: row 2: \"compress_mbps\" is not a number"},
        {"compress_mbps", "inf", "OLD.json: row 2: \"compress_mbps\" is not a number"},
        {"ratio", "NaN", "OLD.json: row 2: \"ratio\" is not a number"},
        {"ratio", "1e999", "OLD.json: row 2: \"ratio\" is not a number"},
        {"source_bytes", "0x10", "OLD.json: row 2: \"source_bytes\" is not a number"},
        {"source_bytes", "+5", "OLD.json: row 2: \"source_bytes\" is not a number"},
        {"source_bytes", "1.5", "OLD.json: row 2: \"source_bytes\" is not a whole number"},
        {"block_size", "1e300", "OLD.json: row 2: \"block_size\" is not a whole number"},
        {"threads", "-2", "OLD.json: row 2: \"threads\" is not a whole number"},
        {"file", "3", "OLD.json: row 2: \"file\" is not a string"},
        {"verified", "1", "OLD.json: row 2: \"verified\" is not true or false"},
        {"compress", "[]", "OLD.json: row 2: \"compress\" is not an object"},
        {"compress", "{\"fastest_seconds\": 1, \"median_seconds\": 1, \"p10_seconds\": 1, \"p90_seconds\": 1, "
                     "\"cpu_seconds\": 1, \"iterations\": 2.5}",
         "OLD.json: row 2: \"compress\": \"iterations\" is not a whole number"},
        {"compress", "{\"fastest_seconds\": -1}", "OLD.json: row 2: \"compress\": \"fastest_seconds\" is not a time"},
        {"compress", "{}", "OLD.json: row 2: \"compress\": \"fastest_seconds\" is missing"},
        {"codec", "<absent>", "OLD.json: row 2: \"codec\" is missing"},
        // A figure is what the bytes and seconds give, within the rounding it was written with.
        {"compress_mbps", "1e308",
         "OLD.json: row 2: \"compress_mbps\" is 1e308, but \"source_bytes\" over \"compress\": \"fastest_seconds\" "
         "gives 512.558"},
        {"compress_mbps", "513.00", "OLD.json: row 2: \"compress_mbps\" is 513.00, but"},
        {"compress_mbps", "-512.50", "OLD.json: row 2: \"compress_mbps\" is not a speed (it is negative)"},
        {"ratio", "12345.5", "OLD.json: row 2: \"ratio\" is 12345.5, but \"compressed_bytes\" over \"source_bytes\" gives 0.352"},
        {"ratio", "0.3521", "OLD.json: row 2: \"ratio\" is 0.3521, but"},
        {"compressed_bytes", "null", "OLD.json: row 2: \"ratio\" is 0.3520, but there are no \"compressed_bytes\""},
        {"decompress_mbps", "2048.25", "OLD.json: row 2: \"decompress_mbps\" is 2048.25, but \"decompress\" has no time"},
        {"compress", "{\"fastest_seconds\": 0.000001951, \"median_seconds\": 0.000002, \"p10_seconds\": 0.0000019, "
                     "\"p90_seconds\": 0.0000021, \"cpu_seconds\": 0.000002, \"iterations\": 5, \"median_mbps\": 1e308}",
         "OLD.json: row 2: \"compress\": \"median_mbps\" is 1e308, but \"source_bytes\" over \"compress\": "
         "\"median_seconds\" gives 500"},
        {"compress", "{\"fastest_seconds\": 0.000001951, \"median_seconds\": 0.000002, \"p10_seconds\": 0.0000019, "
                     "\"p90_seconds\": 0.0000021, \"cpu_seconds\": 0.000002, \"iterations\": 5, \"p10_mbps\": 526.32}",
         "OLD.json: row 2: \"compress\": \"p10_mbps\" is 526.32, but \"source_bytes\" over \"compress\": "
         "\"p90_seconds\" gives 476.19"},
        // Another row of the same key: which of them an earlier run's row matches is unsound.
        {"verified", "false", "OLD.json: rows 1 and 2 both measure a.json with LZ4 at the same block size and threads"},
    };
    for (const auto& c : cases) {
        const std::string text = BaselineDoc(BaselineRow() + ", " + BaselineRow(c.field, c.value));
        try {
            bb::ReadCompareJson(text, "OLD.json");
            ADD_FAILURE() << "accepted " << c.field << ": " << c.value;
        } catch (const bb::Error& e) {
            EXPECT_TRUE(std::string(e.what()).starts_with(c.message)) << e.what();
        }
    }
    // Not JSON, not ours, nested past any run's depth, or rows that are no rows.
    for (const std::string& text : std::vector<std::string>{
             "[1, 2", std::string(100000, '['), std::string("{\"rows\": 3}"), std::string("{\"x\": 1}"),
          "{\"x\": " + std::string(100, '[') + std::string(100, ']') + ", \"rows\": []}",
          BaselineDoc("{}"), BaselineDoc("1"), BaselineDoc(BaselineRow()) + "x",
          "{\"rows\": [], \"rows\": []}", "{\"rows\": [], \"n\": 0x1F}", "{\"rows\": [], \"s\": \"\\q\"}"})
        EXPECT_THROW(bb::ReadCompareJson(text, "OLD.json"), bb::Error) << text.substr(0, 40);
}

// A row's ratio and speeds are what its bytes and seconds give, however they were rounded when
// written; what compare writes reads back with its seconds as they were measured.
TEST(CompareBaseline, FiguresAreTheBytesOverTheSecondsAndSurviveTheRoundTrip) {
    const auto rows = bb::ReadCompareJson(BaselineDoc(BaselineRow()), "OLD.json");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_DOUBLE_EQ(*rows[0].compressMBps, 1000 / 0.000001951 / 1e6);
    EXPECT_DOUBLE_EQ(*rows[0].ratio, 0.352);
    EXPECT_FALSE(rows[0].decompressMBps.has_value());

    bb::CompareRow row;
    row.file = "f";
    row.codec = "c";
    row.sourceBytes = 123457;
    row.compressedBytes = 45679;
    row.ratio = 45679.0 / 123457;
    bb::Timing t;
    t.fastest = 1.0 / 3e5;
    t.median = t.wallMedian = t.cpuMedian = 1.1 / 3e5;
    t.p10 = 1.05 / 3e5;
    t.p90 = 1.2 / 3e5;
    t.iterations = 7;
    row.compress = row.decompress = t;
    row.compressMBps = row.decompressMBps = 123457 / t.fastest / 1e6;
    std::ostringstream json;
    bb::WriteCompareRows({row}, bb::CompareFormat::Json, json);
    const auto back = bb::ReadCompareJson(json.str(), "written");
    ASSERT_EQ(back.size(), 1u);
    for (const auto& [now, was] : {std::pair(back[0].compress->fastest, t.fastest), {back[0].compress->p90, t.p90},
                                   {back[0].decompress->cpuMedian, t.cpuMedian}})
        EXPECT_NEAR(now / was, 1, 1e-11) << json.str();
    EXPECT_NEAR(*back[0].compressMBps / *row.compressMBps, 1, 1e-11);
}

// A hostile file of the largest kinds the reader once built a heavy tree for: its memory stays a
// small multiple of the text, whatever the text holds.
TEST(CompareBaseline, MemoryStaysASmallMultipleOfTheText) {
    if (!bb::HeapCounted()) GTEST_SKIP() << "the heap is not counted in this build (sanitizer)";
    std::string manyRows, leanRows;
    // Each row of its own file: a run with two rows of one key is refused.
    for (int i = 0; i < 20000; ++i) manyRows += (i ? "," : "") + BaselineRow("file", "\"" + std::to_string(i) + "\"");
    // The least a row can be: its seven fields, nothing else.
    for (int i = 0; i < 100000; ++i)
        leanRows += std::string(i ? "," : "") + "{\"file\":\"" + std::to_string(i) +
                    "\",\"codec\":\"\",\"block_size\":0,\"threads\":1,\"source_bytes\":0,"
                    "\"compress\":null,\"decompress\":null}";
    std::string objects, zeros, deep;
    for (int i = 0; i < 1000000; ++i) objects += i ? ",{}" : "{}";
    for (int i = 0; i < 1000000; ++i) zeros += i ? ",0" : "0";
    for (int i = 0; i < 100000; ++i) deep += i ? ",[[[[{\"a\":[[1]]}]]]]" : "[[[[{\"a\":[[1]]}]]]]";
    const std::string texts[] = {
        BaselineDoc(manyRows),
        BaselineDoc(leanRows),
        "{\"machine\": {\"extra\": [" + objects + "]}, \"rows\": []}",
        "{\"libraries\": {}, \"extra\": [" + zeros + "], \"rows\": []}",
        "{\"rows\": [], \"more\": [" + deep + "]}",
        BaselineDoc(BaselineRow("file", "\"" + std::string(4 << 20, 'x') + "\"")),
    };
    for (const std::string& text : texts) {
        const std::int64_t before = bb::MarkHeapPeak();
        const auto rows = bb::ReadCompareJson(text, "OLD.json");
        const std::int64_t taken = bb::HeapPeak() - before;
        // Five times the text beside the rows kept: while the parser reads one long string it
        // holds both its raw text and its value, each growing by doubling. The rows themselves
        // (figures of both clocks with their intervals) are what the reader returns.
        const auto kept = static_cast<std::int64_t>(rows.size() * sizeof(bb::CompareRow));
        EXPECT_LT(taken, kept + 5 * static_cast<std::int64_t>(text.size()) + (64 << 10))
            << text.size() << " bytes of text, " << rows.size() << " rows";
    }
}

// The file is refused by its size before it is read, naming the file, its size and the cap.
TEST(CompareBaseline, FileLargerThanTheCapIsRefusedWithItsSize) {
    bbtest::TempDir dir;
    const std::string path = dir / "OLD.json";
    {
        std::ofstream out(path);
        out << "{\"rows\": []}";
    }
    fs::resize_file(path, std::uintmax_t{300} << 20);  // sparse: nothing is written
    try {
        bb::ReadCompareJsonFile(path);
        ADD_FAILURE() << "a 300 MiB baseline was read";
    } catch (const bb::Error& e) {
        EXPECT_EQ(std::string(e.what()), path + ": 314572800 bytes (300.0 MiB) is larger than a saved run may be "
                                                "(256.0 MiB); a compare JSON file takes about 2 KB a row");
    }
    // A device is no saved run: refused before a byte of it is read.
    if (!fs::exists("/dev/zero")) return;
    try {
        bb::ReadCompareJsonFile("/dev/zero");
        ADD_FAILURE() << "/dev/zero was read as a baseline";
    } catch (const bb::Error& e) {
        EXPECT_EQ(std::string(e.what()), "Cannot open file \"/dev/zero\". Not a regular file: it is a character device");
    }
    fs::resize_file(path, 12);
    EXPECT_EQ(bb::ReadCompareJsonFile(path).size(), 0u);
}

}  // namespace
