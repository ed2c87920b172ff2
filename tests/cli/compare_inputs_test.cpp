// compare through the program: each file measured once however it is named, the baseline matched
// as report matches runs, and settings held to ranges a run ends in.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "cli/compare_command.h"
#include "cli/compare_support.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;
using bbtest::ShellQuote;
using Result = bbtest::CommandResult;
using comparetest::ShowsChange;

// compare run inside dir, so that the names given are the names a user types. A run that must
// stop at once is given a minute at most (timeout's status 124 then), so that one that would not
// end fails instead of hanging the suite.
Result CliIn(const std::string& dir, const std::string& args, bool mustStop = false) {
    return bbtest::RunCommand("cd " + ShellQuote(dir) + " && " + (mustStop ? "timeout 60 " : "") +
                              ShellQuote(BLOCKBENCH_CLI) + " compare " + args);
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The file column of a CSV table, header left out.
std::vector<std::string> CsvFiles(const std::string& csv) {
    std::vector<std::string> files;
    for (const std::string& line : Lines(csv))
        if (!line.starts_with("file,")) files.push_back(line.substr(0, line.find(',')));
    return files;
}

// One file by device and inode is one input: named twice, through a folder, through a symbolic or
// a hard link, it is measured once under its first name, and the other name is told. Two files
// with the same bytes are still two.
TEST(CompareInputs, TheSameFileIsMeasuredOnce) {
    bbtest::TempDir dir;
    const std::string text(3000, 'x');
    bbtest::WriteFile(dir / "data.txt", text);
    fs::create_directory(dir / "in");
    bbtest::WriteFile(dir / "in/a.txt", text);
    bbtest::WriteFile(dir / "in/b.txt", std::string("other bytes"));
    fs::create_symlink("data.txt", dir / "link");
    fs::create_hard_link(dir / "data.txt", dir / "hard");

    struct Case {
        const char* inputs;
        std::vector<std::string> files;  // the rows' files, in order
        std::vector<std::string> notes;  // what standard error says of each duplicate
    };
    const Case cases[] = {
        {"data.txt ./data.txt", {"data.txt"}, {R"("./data.txt" is the same file as "data.txt")"}},
        {"data.txt data.txt ./data.txt",
         {"data.txt"},
         {R"("data.txt" is the same file as "data.txt")", R"("./data.txt" is the same file as "data.txt")"}},
        {"in ./in/a.txt", {"in/a.txt", "in/b.txt", "all files"}, {R"("./in/a.txt" is the same file as "in/a.txt")"}},
        {"in/b.txt in", {"in/b.txt", "in/a.txt", "all files"}, {R"("in/b.txt" is the same file as "in/b.txt")"}},
        {"data.txt link", {"data.txt"}, {R"("link" is the same file as "data.txt")"}},
        {"link data.txt", {"link"}, {R"("data.txt" is the same file as "link")"}},
        {"data.txt hard", {"data.txt"}, {R"("hard" is the same file as "data.txt")"}},
        {"data.txt in/a.txt", {"data.txt", "in/a.txt", "all files"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.inputs);
        const Result r = CliIn(dir.path().string(), std::string("--time 0 --codecs lz4 --format csv ") + c.inputs);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(CsvFiles(r.out), c.files) << r.out;
        std::size_t told = 0;
        for (const std::string& line : Lines(r.err))
            if (line.starts_with("note: ")) ++told;
        EXPECT_EQ(told, c.notes.size()) << r.err;
        for (const std::string& note : c.notes)
            EXPECT_NE(r.err.find("note: " + note + ": measured once\n"), std::string::npos) << r.err;
    }
}

// A baseline row is the same row only for the same file by name and size (as report keys runs):
// a file of the same name that has grown since shows no change, not a 30-fold speed-up.
TEST(CompareInputs, BaselineRowsMatchByFileSizeToo) {
    bbtest::TempDir dir;
    struct Case {
        std::size_t oldBytes, newBytes;
        bool changeShown;
    };
    const Case cases[] = {{4000, 4000, true}, {129488, 4000, false}, {4000, 4001, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.oldBytes) + " -> " + std::to_string(c.newBytes));
        bbtest::WriteFile(dir / "data.txt", std::string(c.oldBytes, 'a'));
        const Result old = CliIn(dir.path().string(), "--time 0 --codecs lz4 --format json data.txt");
        ASSERT_EQ(old.status, 0) << old.err;
        bbtest::WriteFile(dir / "old.json", old.out);
        bbtest::WriteFile(dir / "data.txt", std::string(c.newBytes, 'a'));
        const Result now = CliIn(dir.path().string(), "--time 0 --codecs lz4 --baseline old.json data.txt");
        ASSERT_EQ(now.status, 0) << now.err;
        std::vector<std::string> rows;
        for (const std::string& line : Lines(now.out))
            if (line.starts_with("data.txt")) rows.push_back(line);
        ASSERT_EQ(rows.size(), 1u) << now.out;
        EXPECT_EQ(ShowsChange(rows[0]), c.changeShown) << now.out;
    }
}

// Settings past their ranges are usage errors naming the option and the range, before anything
// runs; the ends of the ranges themselves are taken.
TEST(CompareInputs, TimeLoopsAndThreadsHaveRanges) {
    bbtest::TempDir dir;
    bbtest::WriteFile(dir / "f", std::string("some bytes"));
    const std::string threads = "from 1 to " + std::to_string(bb::MaxThreads()) + " (4 per logical processor";
    struct Case {
        std::string args;
        std::string message;
    };
    const Case refused[] = {
        {"--time 1e9", "--time takes seconds from 0 to 3600: 1e9"},
        {"--time 1e19", "--time takes seconds from 0 to 3600: 1e19"},
        {"--time=3600.5", "--time takes seconds from 0 to 3600: 3600.5"},
        {"--loops 1000000000000", "--loops takes a whole number from 1 to 1000000000: 1000000000000"},
        {"--loops=1000000001", "--loops takes a whole number from 1 to 1000000000: 1000000001"},
        {"--threads 256", "--threads takes a whole number " + threads},
        {"--threads 65", "--threads takes a whole number " + threads},
        {"--threads " + std::to_string(bb::MaxThreads() + 1), "--threads takes a whole number " + threads},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.args);
        const Result r = CliIn(dir.path().string(), "--codecs memcpy " + c.args + " f", true);
        EXPECT_EQ(r.status, 2) << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
    }
    const std::string most = std::to_string(bb::MaxThreads());
    const std::vector<std::vector<std::string>> taken = {
        {"--time", "3600"}, {"--time", "0"}, {"--loops", "1000000000"}, {"--threads", most}, {"--threads", "1"}};
    for (std::vector<std::string> args : taken) {
        args.insert(args.end(), {"--codecs", "memcpy", "f"});
        EXPECT_NO_THROW(bb::ParseCompareArgs(args, {})) << args[0] << " " << args[1];
    }
}

}  // namespace
