// compare through the program: each file measured once however it is named, the baseline matched
// as report matches runs, and settings held to ranges a run ends in.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "cli/compare_command.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;
using bbtest::ShellQuote;
using Result = bbtest::CommandResult;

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
        EXPECT_EQ(rows[0].find('%') != std::string::npos, c.changeShown) << now.out;
    }
}

}  // namespace
