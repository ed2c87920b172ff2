/*
 * Drives one benchmark run through a fake codec and a report held in memory, then checks the
 * report lines, the files left beside the source and the error text. A fixture method runs a codec
 * row on a file in a temporary folder and turns a thrown error into a string that a test can
 * compare. The fake codec counts its calls and holds its settings in static state, which must be
 * reset before each run whose counts matter. Two further tests check how output paths are formed
 * and the order and lookup of the codec table.
 */
#include "bench/run.h"
#include "core/files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "support/test_support.h"

namespace {

using bbtest::Bytes;
using bbtest::TempDir;
namespace fs = std::filesystem;

// Keeps every line in memory so that a test can look at the report after the run, even one that
// ended in an error.
class RecordingReport final : public bb::ReportBox {
public:
    void AppendLine(std::string_view line) override { lines.emplace_back(line); }
    std::vector<std::string> lines;
};

// A test row whose container is the source reversed, with a settable compressed length, so
// that the run's bookkeeping can be checked without a real codec.
struct FakeCodec {
    // The steps are static functions with no object behind them, so their state is static too and
    // outlives each test.
    static inline int compressCalls = 0;
    static inline int decompressCalls = 0;
    static inline std::int64_t padTo = -1;  // when >= 0, the container is resized to this length
    // Addresses are only compared, never followed, so they may outlive the scratch they point to.
    static inline std::vector<const bb::RunScratch*> scratchSeen;

    static void Reset() {
        compressCalls = decompressCalls = 0;
        padTo = -1;
        scratchSeen.clear();
    }
    static void Compress(bb::MemoryStream& src, bb::MemoryStream& dst) {
        ++compressCalls;
        const std::int64_t n = src.Size();
        dst.SetSize(n);
        for (std::int64_t i = 0; i < n; ++i) dst.Memory()[i] = src.Memory()[n - 1 - i];
        // Applied after the copy: a smaller value cuts the container, a larger one grows it.
        // Decompress then reverses whatever length it is given, so the restored data no longer
        // equals the source.
        if (padTo >= 0) dst.SetSize(padTo);
    }
    static void Decompress(bb::MemoryStream& src, bb::MemoryStream& dst) {
        ++decompressCalls;
        const std::int64_t n = src.Size();
        dst.SetSize(n);
        for (std::int64_t i = 0; i < n; ++i) dst.Memory()[i] = src.Memory()[n - 1 - i];
    }
    static void CompressScratch(bb::MemoryStream& s, bb::MemoryStream& d, bb::RunScratch& scratch) {
        scratchSeen.push_back(&scratch);
        // Only the first call sizes the scratch; the 16 bytes are a mark that the decompress phase
        // looks for.
        if (scratch.bytes.empty()) scratch.bytes.resize(16);
        Compress(s, d);
    }
    static void DecompressScratch(bb::MemoryStream& s, bb::MemoryStream& d, bb::RunScratch& scratch) {
        scratchSeen.push_back(&scratch);
        EXPECT_EQ(scratch.bytes.size(), 16u);  // kept as the compress phase left it
        Decompress(s, d);
    }
};

const bb::WindowRow kFakeRow{
    "Fake", ".fk", {FakeCodec::Compress, FakeCodec::Decompress, nullptr, nullptr, false}, 0, 0};
const bb::WindowRow kScratchRow{
    "Scratchy", ".sc", {nullptr, nullptr, FakeCodec::CompressScratch, FakeCodec::DecompressScratch, true}, 0, 0};

class RunBenchmarkTest : public ::testing::Test {
protected:
    // The fixture's members are new for each test, but the codec's static state is not.
    void SetUp() override { FakeCodec::Reset(); }

    // Runs the row and returns the error text, or "" when the run succeeded.
    std::string Run(const bb::WindowRow& row, const std::string& path, std::int32_t loops) {
        // Only bb::Error becomes text; another exception escapes and fails the test.
        try {
            bb::RunBenchmark(
                row, path,
                [&] {
                    ++reads;
                    return loops;
                },
                report);
        } catch (const bb::Error& e) {
            return e.what();
        }
        return "";
    }

    TempDir dir;
    RecordingReport report;
    int reads = 0;
};

TEST_F(RunBenchmarkTest, NormalRunWritesFiveLinesAndBothFiles) {
    const Bytes data = bbtest::RandomBytes(470, 1);
    bbtest::WriteFile(dir / "data.bin", data);
    FakeCodec::padTo = 183;
    ASSERT_EQ(Run(kFakeRow, dir / "data.bin", 3), "");

    ASSERT_EQ(report.lines.size(), 5u);
    EXPECT_TRUE(report.lines[0].starts_with("Fake compress: ")) << report.lines[0];
    EXPECT_TRUE(report.lines[0].ends_with("ms"));
    EXPECT_TRUE(report.lines[1].starts_with("Fake decompress: "));
    EXPECT_TRUE(report.lines[2].starts_with("Fake total: "));
    EXPECT_EQ(report.lines[3], "Fake size: 183 (38%)");  // 18300 / 470 = 38.9, truncated
    EXPECT_EQ(report.lines[4], "");
    EXPECT_EQ(FakeCodec::compressCalls, 3);
    EXPECT_EQ(FakeCodec::decompressCalls, 3);
    EXPECT_EQ(reads, 2);  // the loop count is read once per phase

    EXPECT_EQ(fs::file_size(dir.path() / "data.bin.fk"), 183u);
    // The restored file is 183 bytes as well, not 470, because it is made from the cut container.
    EXPECT_EQ(fs::file_size(dir.path() / "data.fk.bin"), 183u);
    EXPECT_EQ(bbtest::ReadFile(dir.path() / "data.bin"), data);  // the source is only read
}

TEST_F(RunBenchmarkTest, TotalIsTheSumOfThePrintedTimes) {
    bbtest::WriteFile(dir / "a.txt", std::string(1000, 'x'));
    ASSERT_EQ(Run(kFakeRow, dir / "a.txt", 1), "");
    // Takes the text after ": " and lets stoll stop at the unit, so "Fake total: 12ms" gives 12.
    auto ms = [](const std::string& line) { return std::stoll(line.substr(line.find(": ") + 2)); };
    // Holds for the printed whole numbers: adding unrounded times could print 3 for 1.6 + 1.6
    // where the two lines above show 1 and 1.
    EXPECT_EQ(ms(report.lines[2]), ms(report.lines[0]) + ms(report.lines[1]));
}

TEST_F(RunBenchmarkTest, PercentagesTruncateAndMayExceedOneHundred) {
    struct Case {
        std::int64_t compressed;
        std::string line;
    };
    // Of 1000 source bytes, 999 are 99.9%, cut to 99, and 1 is 0.1%, cut to 0; 1030 makes the
    // container larger than its source.
    for (const Case& c :
         {Case{999, "Fake size: 999 (99%)"}, Case{1030, "Fake size: 1030 (103%)"}, Case{1, "Fake size: 1 (0%)"}}) {
        // The report only appends, so without this lines[3] would still be the first case's.
        report.lines.clear();
        FakeCodec::padTo = c.compressed;
        bbtest::WriteFile(dir / "s.dat", bbtest::RandomBytes(1000, 3));
        ASSERT_EQ(Run(kFakeRow, dir / "s.dat", 1), "");
        EXPECT_EQ(report.lines[3], c.line);
    }
}

TEST_F(RunBenchmarkTest, ZeroOrNegativeLoopCountCallsNoStepAndWritesEmptyFiles) {
    // INT32_MIN has no positive counterpart, so a loop count that is negated or decremented would
    // overflow here.
    for (std::int32_t loops : {0, -5, INT32_MIN}) {
        // SetUp runs once per test, not once per pass of this loop.
        FakeCodec::Reset();
        report.lines.clear();
        bbtest::WriteFile(dir / "m.json", std::string("{\"a\": 1}"));
        ASSERT_EQ(Run(kFakeRow, dir / "m.json", loops), "");
        EXPECT_EQ(FakeCodec::compressCalls + FakeCodec::decompressCalls, 0);
        ASSERT_EQ(report.lines.size(), 5u);
        EXPECT_EQ(report.lines[3], "Fake size: 0 (0%)");
        EXPECT_EQ(fs::file_size(dir.path() / "m.json.fk"), 0u);
        EXPECT_EQ(fs::file_size(dir.path() / "m.fk.json"), 0u);
    }
}

TEST_F(RunBenchmarkTest, EmptySourceEndsWithDivisionByZeroAfterThreeLines) {
    bbtest::WriteFile(dir / "empty.txt", Bytes{});
    // The percentage divides by the source size, here 0. The three time lines and both files come
    // before that step, so they remain; the size line and the closing empty line are missing.
    EXPECT_EQ(Run(kFakeRow, dir / "empty.txt", 2), "Division by zero");
    ASSERT_EQ(report.lines.size(), 3u);
    EXPECT_TRUE(report.lines[2].starts_with("Fake total: "));
    EXPECT_TRUE(fs::exists(dir.path() / "empty.txt.fk"));
    EXPECT_TRUE(fs::exists(dir.path() / "empty.fk.txt"));
}

TEST_F(RunBenchmarkTest, MissingSourceAppendsNothing) {
    const std::string message = Run(kFakeRow, dir / "nope.json", 1);
    EXPECT_EQ(message, "Cannot open file \"" + (dir / "nope.json") + "\". No such file or directory");
    EXPECT_TRUE(report.lines.empty());
    // rfind from position 0 gives 0 only when the message starts with this text; the system's
    // reason after it is left open.
    EXPECT_EQ(Run(kFakeRow, "", 1).rfind("Cannot open file \"\". ", 0), 0u);
}

TEST_F(RunBenchmarkTest, SameCompressedAndRestoredPathEndsHoldingTheRestoredBytes) {
    const Bytes data = bbtest::ToBytes("abcdef");
    bbtest::WriteFile(dir / "noext", data);
    // With no extension to insert before, both outputs are named "noext.fk". The restored bytes
    // are written last, so the file holds "abcdef" and not the reversed container, while the size
    // line still reports the container.
    ASSERT_EQ(Run(kFakeRow, dir / "noext", 1), "");
    EXPECT_EQ(bbtest::ReadFile(dir.path() / "noext.fk"), data);
    EXPECT_EQ(report.lines[3], "Fake size: 6 (100%)");
}

TEST_F(RunBenchmarkTest, ScratchRowGetsOneScratchForBothPhases) {
    bbtest::WriteFile(dir / "q.txt", std::string("quick"));
    ASSERT_EQ(Run(kScratchRow, dir / "q.txt", 2), "");
    // Two loops in each of two phases make four calls.
    ASSERT_EQ(FakeCodec::scratchSeen.size(), 4u);
    for (const bb::RunScratch* s : FakeCodec::scratchSeen) EXPECT_EQ(s, FakeCodec::scratchSeen.front());
}

TEST_F(RunBenchmarkTest, SecondRunOverwritesAndAppendsBelow) {
    bbtest::WriteFile(dir / "t.txt", std::string(50, 'z'));
    ASSERT_EQ(Run(kFakeRow, dir / "t.txt", 1), "");
    ASSERT_EQ(Run(kFakeRow, dir / "t.txt", 1), "");
    EXPECT_EQ(report.lines.size(), 10u);
    // Five lines per run: index 8 is the second run's size line, 5 + 3.
    EXPECT_EQ(report.lines[8], "Fake size: 50 (100%)");
}

TEST(Paths, ExtensionRules) {
    struct Case {
        std::string source, compressed, restored;
    };
    // The compressed path appends the codec's extension; the restored path puts it before the
    // source's own. Only a dot in the last path part starts an extension, so "logs.old/dump" has
    // none and both paths come out the same.
    const Case cases[] = {
        {"medium.json", "medium.json.lzo", "medium.lzo.json"},
        {"archive.tar.gz", "archive.tar.gz.lzo", "archive.tar.lzo.gz"},
        {"logs.old/dump", "logs.old/dump.lzo", "logs.old/dump.lzo"},
        {"data", "data.lzo", "data.lzo"},
        {"x.lzo", "x.lzo.lzo", "x.lzo.lzo"},
        {"/tmp/dir.d/.hidden", "/tmp/dir.d/.hidden.lzo", "/tmp/dir.d/.lzo.hidden"},
        {"trailing.", "trailing..lzo", "trailing.lzo."},
        {"", ".lzo", ".lzo"},
        // A colon after the last dot ends the extension as a folder separator does.
        {"notes.v2:draft", "notes.v2:draft.lzo", "notes.v2:draft.lzo"},
        {"a.b:c", "a.b:c.lzo", "a.b:c.lzo"},
        {"a:b.c", "a:b.c.lzo", "a:b.lzo.c"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(bb::CompressedPath(c.source, ".lzo"), c.compressed) << c.source;
        EXPECT_EQ(bb::RestoredPath(c.source, ".lzo"), c.restored) << c.source;
    }
}

TEST(CodecTable, RowsInButtonOrder) {
    const auto table = bb::WindowCodecs();
    ASSERT_EQ(table.size(), 6u);
    const char* labels[] = {"LZO", "Snappy", "SynLZ", "LZ4", "QuickLZ", "ZLib"};
    const char* extensions[] = {".lzo", ".snappy", ".synlz", ".lz4", ".quicklz", ".zlib"};
    for (std::size_t i = 0; i < table.size(); ++i) {
        EXPECT_EQ(table[i]->window->label, labels[i]);
        EXPECT_EQ(table[i]->window->extension, extensions[i]);
        EXPECT_EQ(table[i]->window->steps.needsScratch, table[i]->window->label == "QuickLZ");
    }
    // Lookup ignores case but needs the whole label, and gives the table's own entry or null.
    EXPECT_EQ(bb::FindWindowCodec("synlz"), table[2]);
    EXPECT_EQ(bb::FindWindowCodec("ZLIB"), table[5]);
    EXPECT_EQ(bb::FindWindowCodec("zlibx"), nullptr);
    EXPECT_EQ(bb::FindWindowCodec(""), nullptr);
}

}  // namespace
