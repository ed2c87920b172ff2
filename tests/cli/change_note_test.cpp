// A row whose file an earlier run measured at another size is not compared, and every format says
// so: compare's CSV and JSON against a baseline, and report's tables of several runs.
#include <gtest/gtest.h>

#include "cli/compare_support.h"
#include "report/formats.h"

namespace {

using namespace comparetest;

const std::string kNote = "not compared: 1000 bytes before";

// Two files of 1000 bytes measured and saved as old.json; then "grows" made 40 times larger.
struct GrownFile {
    bbtest::TempDir dir;
    std::string files;
    GrownFile() {
        bbtest::WriteFile(dir / "grows", std::string(1000, 'a'));
        bbtest::WriteFile(dir / "stays", std::string(1000, 'b'));
        files = ShellQuote(dir / "grows") + " " + ShellQuote(dir / "stays");
        const Result old = Cli("--time 0 --codecs memcpy,LZ4 --label old --format json " + files);
        EXPECT_EQ(old.status, 0) << old.err;
        bbtest::WriteFile(dir / "old.json", old.out);
        bbtest::WriteFile(dir / "grows", std::string(40000, 'a'));
    }
};

const std::map<std::string, Json>& Object(const Json& v) { return std::get<std::map<std::string, Json>>(v.value); }

TEST(ChangeNote, CompareCsvAndJsonAgainstABaselineOfAnotherSizeCarryTheNoteLast) {
    GrownFile grown;
    const std::string baseline = " --baseline " + ShellQuote(grown.dir / "old.json") + " ";

    const Result csv = Cli("--time 0 --codecs memcpy,LZ4 --format csv" + baseline + grown.files);
    ASSERT_EQ(csv.status, 0) << csv.err;
    const std::vector<std::string> lines = Lines(csv.out);
    ASSERT_FALSE(lines.empty());
    // Added after every other column, so that readers of the columns before find them where they were.
    EXPECT_TRUE(lines[0].ends_with(",decompress_tied_fastest,decompress_change_margin_pct,change_note")) << lines[0];
    std::size_t noted = 0;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const bool grows = lines[i].starts_with(grown.dir / "grows");
        EXPECT_EQ(lines[i].ends_with("," + kNote), grows) << lines[i];
        if (!grows && !lines[i].starts_with("all files")) {
            EXPECT_TRUE(lines[i].ends_with(",")) << lines[i];
        }
        noted += grows ? 1 : 0;
    }
    EXPECT_EQ(noted, 2u) << csv.out;

    const Result json = Cli("--time 0 --codecs memcpy,LZ4 --format json" + baseline + grown.files);
    ASSERT_EQ(json.status, 0) << json.err;
    noted = 0;
    const Json doc = JsonReader(json.out).ReadDocument();
    for (const Json& row : RowsOf(doc)) {
        const auto& fields = Object(row);
        const bool grows = std::get<std::string>(fields.at("file").value) == grown.dir / "grows";
        const auto note = fields.find("change_note");
        ASSERT_EQ(note != fields.end(), grows || std::get<std::string>(fields.at("file").value) == "all files");
        if (!grows) continue;
        EXPECT_EQ(std::get<std::string>(note->second.value), kNote);
        EXPECT_EQ(Object(fields.at("compress")).count("change_pct"), 0u);
        ++noted;
    }
    EXPECT_EQ(noted, 2u) << json.out;
    // A run that carries the note is read back like any other, as report and --baseline read it.
    EXPECT_EQ(bb::ReadCompareRun(json.out, "new.json").rows.size(), 6u);

    // Without a row of another size the CSV is as it always was.
    const Result same = Cli("--time 0 --codecs memcpy --format csv --baseline " + ShellQuote(grown.dir / "old.json") +
                            " " + ShellQuote(grown.dir / "stays"));
    ASSERT_EQ(same.status, 0) << same.err;
    EXPECT_EQ(same.out.find("change_note"), std::string::npos) << same.out;
}

TEST(ChangeNote, ReportOfTwoRunsWhoseFileSizeDiffersSaysWhyTheRowIsNotMatched) {
    GrownFile grown;
    const Result now = Cli("--time 0 --codecs memcpy,LZ4 --label new --format json " + grown.files);
    ASSERT_EQ(now.status, 0) << now.err;
    bbtest::WriteFile(grown.dir / "new.json", now.out);
    const std::string runs = ShellQuote(grown.dir / "old.json") + " " + ShellQuote(grown.dir / "new.json");
    const std::string grows = grown.dir / "grows";

    // The grids: the row of each size names the run that measured the file at the other, and the
    // later run's row gives the note where a change would stand.
    for (const auto& [format, first, second] :
         {std::tuple{"table", "run A", "run B"}, std::tuple{"markdown", "run A", "run B"},
          std::tuple{"html", "run old", "run new"}}) {
        const Result r = bbtest::RunCommand(std::string(BLOCKBENCH_CLI) + " report --format " + format + " " + runs);
        ASSERT_EQ(r.status, 0) << format << ": " << r.err;
        std::size_t before = 0, after = 0;
        for (const std::string& line : Lines(r.out)) {
            if (std::string(format) == "html" && !line.starts_with("<tr>")) continue;  // the chart names rows too
            if (line.find("all files") != std::string::npos) continue;                 // of another size too, as a sum
            if (line.find(grows) == std::string::npos) {
                EXPECT_EQ(line.find("another size"), std::string::npos) << format << ": " << line;
                continue;
            }
            if (line.find("another size in " + std::string(second)) != std::string::npos) ++before;
            if (line.find("another size in " + std::string(first)) != std::string::npos) {
                ++after;
                EXPECT_NE(line.find(kNote), std::string::npos) << format << ": " << line;
            }
        }
        EXPECT_EQ(before, 2u) << format << ": " << r.out;
        EXPECT_EQ(after, 2u) << format << ": " << r.out;
    }

    const Result csv = bbtest::RunCommand(std::string(BLOCKBENCH_CLI) + " report --format csv " + runs);
    ASSERT_EQ(csv.status, 0) << csv.err;
    const std::vector<std::string> lines = Lines(csv.out);
    ASSERT_FALSE(lines.empty());
    EXPECT_TRUE(lines[0].ends_with(",decompress_rounds,decompress_clock,change_note")) << lines[0];
    std::size_t noted = 0;
    for (const std::string& line : lines)
        if (line.ends_with("," + kNote)) {
            EXPECT_TRUE(line.starts_with(grows + ",40000,")) << line;
            ++noted;
        }
    EXPECT_EQ(noted, 2u) << csv.out;

    const Result json = bbtest::RunCommand(std::string(BLOCKBENCH_CLI) + " report --format json " + runs);
    ASSERT_EQ(json.status, 0) << json.err;
    noted = 0;
    const Json doc = JsonReader(json.out).ReadDocument();
    for (const Json& line : RowsOf(doc)) {
        const auto& fields = Object(line);
        if (std::get<std::string>(fields.at("file").value) != grows) continue;
        const auto& cells = std::get<std::vector<Json>>(fields.at("runs").value);
        ASSERT_EQ(cells.size(), 2u);
        if (std::holds_alternative<std::nullptr_t>(cells[1].value)) continue;  // the old size
        EXPECT_EQ(std::get<std::string>(Object(cells[1]).at("change_note").value), kNote);
        ++noted;
    }
    EXPECT_EQ(noted, 2u) << json.out;
}

}  // namespace
