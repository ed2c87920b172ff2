// choose through the program on a small real file: measured, saved, chosen again from the saved
// run; a constraint nothing meets; compare's end-to-end column over a link. No figure is asserted:
// only what the choice names and the exit status.
#include <gtest/gtest.h>

#include <algorithm>

#include "cli/compare_support.h"
#include "core/heap.h"

namespace {

using comparetest::Lines;
using comparetest::Result;
using comparetest::ShellQuote;

Result Program(const std::string& args) { return bbtest::RunCommand(std::string(BLOCKBENCH_CLI) + " " + args); }

// Lines of a log, alike but not equal: a file every codec makes smaller, in a few milliseconds.
std::string LogLines() {
    std::string text;
    for (int i = 0; text.size() < 48 * 1024; ++i)
        text += "2026-12-18 07:" + std::to_string(10 + i % 50) + " host" + std::to_string(i % 7) +
                " request id=" + std::to_string(i * 7919 % 100003) + " status=" + (i % 11 ? "200" : "503") + "\n";
    return text;
}

constexpr const char* kQuick = "--time 0 --loops 3 --precision 0% --codecs lz4,zstd:1,zstd:9";

// The setting the "Winner:" line names, of the three measured; empty without such a line.
std::string WinnerOf(const std::string& out) {
    for (const std::string& line : Lines(out)) {
        if (!line.starts_with("Winner:")) continue;
        std::string named;
        std::size_t first = std::string::npos;
        for (const char* name : {"LZ4", "zstd:1", "zstd:9"}) {
            // The earliest named; "zstd:1" is not part of "zstd:19", which is not measured.
            const std::size_t at = line.find(name);
            if (at < first) first = at, named = name;
        }
        return named.empty() ? "(none of the three in: " + line + ")" : named;
    }
    return "";
}

TEST(ChooseCommand, ChoosesSavesAndChoosesTheSameFromTheSavedRun) {
    bbtest::TempDir dir;
    const std::string data = dir / "app.log", saved = dir / "run.json";
    bbtest::WriteFile(data, LogLines());
    const Result measured = Program(std::string("choose ") + kQuick + " --min-compress 1 --save " + ShellQuote(saved) +
                                " " + ShellQuote(data));
    ASSERT_EQ(measured.status, 0) << measured.out << measured.err;
    const std::string winner = WinnerOf(measured.out);
    ASSERT_FALSE(winner.empty()) << measured.out;
    EXPECT_EQ(winner.find("(none"), std::string::npos) << winner;

    // The saved run is chosen from again, measuring nothing: by size, the same winner.
    const Result again = Program("choose --from " + ShellQuote(saved) + " --min-compress 1");
    EXPECT_EQ(again.status, 0) << again.out << again.err;
    EXPECT_EQ(WinnerOf(again.out), winner) << again.out;
    EXPECT_EQ(again.err, "");

    // Asked nothing beyond the defaults, the page still carries the choice, inside the page.
    const Result page = Program("choose --from " + ShellQuote(saved) + " --format html");
    EXPECT_EQ(page.status, 0) << page.err;
    const std::size_t chosen = page.out.find("Winner: " + winner), end = page.out.rfind("</body>");
    EXPECT_NE(chosen, std::string::npos) << page.out;
    EXPECT_LT(chosen, end);

    // The fastest end to end needs a link: the run was saved without one, so it must be given.
    const Result noLink = Program("choose --from " + ShellQuote(saved) + " --objective link");
    EXPECT_EQ(noLink.status, 2) << noLink.out << noLink.err;
    EXPECT_NE(noLink.err.find("was saved without one: give --link RATE"), std::string::npos) << noLink.err;
    const Result linked = Program("choose --from " + ShellQuote(saved) + " --objective link --link 1Gbit");
    EXPECT_EQ(linked.status, 0) << linked.out << linked.err;
    EXPECT_NE(WinnerOf(linked.out), "") << linked.out;

    // Nothing compresses a log to a thousandth: no winner, exit 1, and the nearest is named.
    const Result none = Program("choose --from " + ShellQuote(saved) + " --max-ratio 0.001");
    EXPECT_EQ(none.status, 1) << none.out << none.err;
    const auto lines = Lines(none.out);
    const auto said = std::find_if(lines.begin(), lines.end(), [](const std::string& line) {
        return line.starts_with("Winner:") && line.find("no codec meets every constraint") != std::string::npos;
    });
    ASSERT_NE(said, lines.end()) << none.out;
    EXPECT_NE(said->find("the nearest is"), std::string::npos) << *said;

    // The saved run keeps each step's peak heap: every codec takes more than a byte. A build whose
    // allocator a sanitizer replaced counts no heap.
    if (!bb::HeapCounted()) return;
    const Result heap = Program("choose --from " + ShellQuote(saved) + " --max-heap 1");
    EXPECT_EQ(heap.status, 1) << heap.out << heap.err;
    EXPECT_NE(heap.out.find("no codec meets every constraint"), std::string::npos) << heap.out;
}

// compare --link adds the time end to end to the table; without it the table has no such column.
TEST(ChooseCommand, CompareOverALinkShowsTheEndToEndColumn) {
    bbtest::TempDir dir;
    const std::string data = dir / "app.log";
    bbtest::WriteFile(data, LogLines());
    const std::string heading = "end to end";
    const Result linked = Program(std::string("compare ") + kQuick + " --link 100Mbit " + ShellQuote(data));
    ASSERT_EQ(linked.status, 0) << linked.err;
    ASSERT_FALSE(linked.out.empty());
    EXPECT_NE(Lines(linked.out).front().find(heading), std::string::npos) << linked.out;
    const Result plain = Program(std::string("compare ") + kQuick + " " + ShellQuote(data));
    ASSERT_EQ(plain.status, 0) << plain.err;
    EXPECT_EQ(plain.out.find(heading), std::string::npos) << plain.out;
}

TEST(ChooseCommand, UsageErrorsExitTwo) {
    for (const char* args : {"choose", "choose --link 100 f", "choose --from run.json --codecs lz4",
                             "choose --format csv f", "choose --objective cost f"}) {
        const Result r = Program(args);
        EXPECT_EQ(r.status, 2) << args;
        EXPECT_NE(r.err.find("Usage:\n  blockbench-cli choose"), std::string::npos) << args << r.err;
        EXPECT_EQ(r.out, "") << args;
    }
    const Result help = Program("choose --help");
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("--min-compress"), std::string::npos) << help.out;
}

}  // namespace
