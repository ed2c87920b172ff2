// The report command: several compare runs read back (machine and label too), matched by what
// they measured, and written as text, CSV, JSON and HTML (the page itself in report_html_test.cpp).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "bench/catalogue/catalogue.h"
#include "cli/compare_command.h"
#include "cli/report_command.h"
#include "report/columns.h"
#include "report/runs.h"
#include "report_support.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;
using namespace reporttest;
using bbtest::RunCommand;
using bbtest::ShellQuote;

// Builds a run by way of its JSON text, so the tests below also pass through compare's reader
// instead of filling a CompareRun by hand. The name stands in for the file's path in messages and
// labels. An empty label leaves the key out, and empty rows give a run that has a machine but
// measured nothing.
bb::CompareRun MakeRun(const std::string& label, const std::vector<RowSpec>& rows, const std::string& name) {
    std::vector<std::string> texts;
    for (const RowSpec& r : rows) texts.push_back(RowJson(r));
    return bb::ReadCompareRun(RunDoc(label, texts), name);
}

// Lines in table order, so a comparison with the result checks the order too. Size and threads are
// left out, which is why lines of different keys can read alike, as the two "data.bin LZ4" lines
// do.
std::vector<std::string> Codecs(const std::vector<bb::RunsTable::Line>& lines) {
    std::vector<std::string> out;
    for (const auto& line : lines) out.push_back(line.key.file + " " + line.key.codec);
    return out;
}

// ---------------------------------------------------------------- reading a run

TEST(ReadCompareRun, TakesTheMachineItsLabelLibrariesAndEveryFigureOfARow) {
    const bb::CompareRun run = bb::ReadCompareRunFile(kLaptop);
    ASSERT_TRUE(run.hasMachine);
    EXPECT_EQ(run.machine.label, "x86-laptop");
    EXPECT_EQ(run.machine.cpu, "Intel(R) Core(TM) i7-8650U CPU @ 1.90GHz");
    EXPECT_EQ(run.machine.cores, 8u);
    EXPECT_EQ(run.machine.governor, "performance");
    // An ASSERT, because the next check indexes the list: a shorter list must end the test here,
    // not be read past its end. The same goes for the rows below.
    ASSERT_EQ(run.machine.libraries.size(), 2u);
    EXPECT_EQ(run.machine.libraries[1], (std::pair<std::string, std::string>{"zstd", "1.5.4"}));
    ASSERT_EQ(run.rows.size(), 4u);
    EXPECT_EQ(run.rows[1].level, 3);
    EXPECT_FALSE(run.rows[2].level.has_value());  // memcpy
    EXPECT_DOUBLE_EQ(*run.rows[0].ratio, 0.5);
    EXPECT_DOUBLE_EQ(*run.rows[0].compressMBps, 500.0);
    EXPECT_EQ(run.rows[0].compressedBytes, 50000);
    EXPECT_TRUE(run.rows[0].paretoCompress);
    EXPECT_FALSE(run.rows[2].paretoCompress);
}

// The label holds quotes, which JSON must escape, angle brackets and a two-byte UTF-8 character.
// Writing it and reading it back must give the same bytes, so the writer's escaping and the
// reader's unescaping are checked as a pair.
TEST(ReadCompareRun, TheLabelThatCompareWritesComesBackAsItWas) {
    bb::MachineInfo machine;
    machine.cpu = "Some CPU";
    machine.label = "lab \"<7>\" \xC3\xA9";
    bb::CompareRow row;
    row.file = "a";
    row.codec = "LZ4";
    std::ostringstream out;
    bb::WriteCompareRows({row}, bb::CompareFormat::Json, out, &machine);
    EXPECT_EQ(bb::ReadCompareRun(out.str()).machine.label, machine.label);

    machine.label.clear();  // no --label: no key, and the run goes by its processor
    std::ostringstream plain;
    bb::WriteCompareRows({row}, bb::CompareFormat::Json, plain, &machine);
    // The key must be absent, not present with an empty value; the run's label then falls back to
    // the cpu field.
    EXPECT_EQ(plain.str().find("\"label\""), std::string::npos);
    EXPECT_EQ(bb::RunLabel(bb::ReadCompareRun(plain.str())), "Some CPU");
}

// Apart from the fault under test each document is as small as it can be, so the message can come
// from nothing else. Messages are looked for as substrings, which lets two of the cases leave out
// the file name in front.
TEST(ReadCompareRun, RefusesAMachineSectionOfTheWrongShapeNamingTheField) {
    const std::string rows = "\"rows\": []";
    const struct {
        std::string doc, message;
    } cases[] = {
        {"{\"machine\": {\"cores\": \"8\"}, " + rows + "}", "run.json: \"machine\": \"cores\" is not a number"},
        {"{\"machine\": {\"cores\": 1.5}, " + rows + "}", "run.json: \"machine\": \"cores\" is not a whole number"},
        {"{\"machine\": {\"label\": 3}, " + rows + "}", "run.json: \"machine\": \"label\" is not a string"},
        {"{\"machine\": [], " + rows + "}", "\"machine\" is not an object"},
        {"{\"machine\": {}, \"machine\": {}, " + rows + "}", "\"machine\" given twice"},
        {"{\"libraries\": {\"LZ4\": 1}, " + rows + "}", "run.json: \"libraries\": \"LZ4\" is not a string"},
        {"{\"machine\": {\"cpu\": \"x\"}}", "run.json: not a compare JSON file: it has no \"rows\""},
    };
    for (const auto& c : cases) {
        try {
            bb::ReadCompareRun(c.doc, "run.json");
            // ADD_FAILURE and not FAIL: FAIL would return from the test, and the cases after this
            // one would not run.
            ADD_FAILURE() << "accepted: " << c.doc;
        } catch (const bb::Error& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
}

// ---------------------------------------------------------------- matching

TEST(MatchRuns, SharedRowsGetTheChangeAgainstTheFirstRunAndTheRestAreListed) {
    // The order matters: the first run is the one the others are compared with, so swapping these
    // two would turn the -50% below into +100%.
    const std::vector<bb::CompareRun> runs{bb::ReadCompareRunFile(kLaptop), bb::ReadCompareRunFile(kArm)};
    const bb::RunsTable table = bb::MatchRuns(runs);
    EXPECT_EQ(table.labels, (std::vector<std::string>{"x86-laptop", "arm-board"}));
    EXPECT_EQ(Codecs(table.shared), (std::vector<std::string>{"text.txt LZ4", "text.txt zstd:3", "text.txt memcpy"}));
    // data.bin has other sizes in the two runs; the 2-thread row is in one run only.
    EXPECT_EQ(Codecs(table.partial), (std::vector<std::string>{"data.bin LZ4", "data.bin LZ4", "text.txt zstd:3"}));
    // The thread count tells this line from the shared zstd:3 line of the same file, which the
    // names from Codecs cannot.
    EXPECT_EQ(table.partial[2].key.threads, 2u);

    // Cells stand in the order of the runs, so cell 0 is the laptop's. It is what the change is
    // measured from and so has none itself.
    const auto& lz4 = table.shared[0].cells;
    EXPECT_FALSE(lz4[0]->compressChange.has_value());
    ASSERT_TRUE(lz4[1]->compressChange.has_value());
    // 250 MB/s against the laptop's 500 gives 250 / 500 * 100 - 100 = -50.
    EXPECT_NEAR(lz4[1]->compressChange->percent, -50.0, 1e-9);
    EXPECT_FALSE(lz4[1]->compressChange->noise);  // the spreads lie apart
    const auto& zstd = table.shared[1].cells;
    // 100 / 99 is 1.010101..., so the change is 1.010101...%. The tolerance of 1e-9 tells this
    // from the 1.01% that the printed speed of 101.01 against 100 would give, so the change must
    // not be worked out from figures rounded to two decimals.
    EXPECT_NEAR(zstd[1]->compressChange->percent, 100.0 / 99.0 * 100 - 100, 1e-9);
    EXPECT_TRUE(zstd[1]->compressChange->noise);  // within both spreads
}

// Each case names only the fields it changes and keeps RowSpec's defaults for the rest, so a wrong
// result points at one setting. In the size case 1001 / 2 and 1000 / 2 both give 500 compressed
// bytes, so the source size alone has to keep the rows apart. A level of "null" goes into the JSON
// unquoted, as a null, and the level then has to come from "zstd:3".
TEST(MatchRuns, RowsMatchOnlyWhenNameSizeAndEveryCodecSettingAgree) {
    const RowSpec base;
    const struct {
        const char* what;
        RowSpec other;
        bool shared;
    } cases[] = {
        {"the same measurement", base, true},
        {"another file of the same name", {.bytes = 1001}, false},
        {"another name", {.file = "g.txt"}, false},
        {"another level", {.codec = "zstd:4", .level = "4"}, false},
        // The window's row names its setting without the level; any case names a codec.
        {"the row's name for the level", {.codec = "ZSTD"}, true},
        {"the level only in the label", {.level = "null"}, true},
        {"another codec of that level", {.codec = "zstd-lean:3"}, false},
        {"a filter", {.codec = "zstd:3 +shuffle:4"}, false},
        {"another block size", {.block = 65536}, false},
        {"another thread count", {.threads = 2}, false},
        {"another speed only", {.fastest = 0.002}, true},
    };
    for (const auto& c : cases) {
        const bb::RunsTable table = bb::MatchRuns({MakeRun("a", {base}, "a.json"), MakeRun("b", {c.other}, "b.json")});
        EXPECT_EQ(table.shared.size(), c.shared ? 1u : 0u) << c.what;
        // Rows that do not match are not dropped: each run's row becomes a partial line of its
        // own, hence 2.
        EXPECT_EQ(table.partial.size(), c.shared ? 0u : 2u) << c.what;
    }
}

TEST(MatchRuns, ARunWithTwoRowsOfOneKeyIsRefusedNamingTheRows) {
    const RowSpec row;
    try {
        // The row for "x" comes first so that the pair stands at rows 2 and 3, which shows that
        // rows are counted from 1 and that the second run's file is the one named. The same key in
        // run "a" is no clash: only rows within one run are.
        bb::MatchRuns({MakeRun("a", {row}, "a.json"), MakeRun("b", {RowSpec{.file = "x"}, row, row}, "b.json")});
        FAIL() << "accepted";
    } catch (const bb::Error& e) {
        EXPECT_NE(std::string(e.what()).find("b.json: rows 2 and 3 both measure f.txt with zstd:3"), std::string::npos)
            << e.what();
    }
}

TEST(MatchRuns, RunsAreLabelledByLabelThenProcessorThenFileAndTwoAlikeAreToldApart) {
    // This document has no machine section, so neither a label nor a processor is there to use,
    // and the file name without its folders is what remains.
    bb::CompareRun unnamed = bb::ReadCompareRun("{\"rows\": []}", "some/dir/old.json");
    const bb::RunsTable table =
        bb::MatchRuns({MakeRun("x", {}, "1.json"), MakeRun("", {}, "2.json"), MakeRun("x", {}, "3.json"), unnamed});
    // The second run has an empty label and takes RunDoc's "Test CPU". The third repeats "x" and
    // gets a number, while the first keeps its label as it is. Labels are filled in even though
    // none of these runs has a row.
    EXPECT_EQ(table.labels, (std::vector<std::string>{"x", "Test CPU", "x (2)", "old.json"}));
}

// ---------------------------------------------------------------- the command

TEST(ReportCommand, ParsesItsOptionsAndRefusesWhatItCannotDo) {
    // Covers the format's name in capitals, a value joined with "=", and "--", after which
    // "-b.json" is a path although it starts with a dash.
    const bb::ReportOptions o = bb::ParseReportArgs({"--format", "HTML", "--chart=c.svg", "a.json", "--", "-b.json"});
    EXPECT_EQ(o.format, bb::CompareFormat::Html);
    EXPECT_EQ(o.chartPath, "c.svg");
    EXPECT_EQ(o.runs, (std::vector<std::string>{"a.json", "-b.json"}));
    // In turn: no run at all, a format that report does not write, a chart that is not .svg, an
    // option without its value, and an option that report does not take.
    const std::vector<std::vector<std::string>> bad{
        {}, {"--format", "pdf", "a.json"}, {"--chart", "c.png", "a.json"}, {"--chart"}, {"--baseline", "a", "b"}};
    for (const auto& args : bad) EXPECT_THROW(bb::ParseReportArgs(args), bb::UsageError) << args.size();

    const bb::CompareOptions compare =
        bb::ParseCompareArgs({"--label", "x86", "--format", "html", "f"}, bb::Catalogue());
    EXPECT_EQ(compare.label, "x86");
    EXPECT_EQ(compare.format, bb::CompareFormat::Html);
    // A label given as empty is refused, which differs from giving no --label: that is allowed and
    // leaves the key out.
    EXPECT_THROW(bb::ParseCompareArgs({"--label=", "f"}, bb::Catalogue()), bb::UsageError);
}

TEST(ReportCommand, PrintsEveryFormatOfTheTwoFixtureRuns) {
    const std::string runs = " " + ShellQuote(kLaptop) + " " + ShellQuote(kArm);
    const auto table = RunCommand(ShellQuote(kCli) + " report" + runs);
    ASSERT_EQ(table.status, 0) << table.err;
    // The fixtures bring out both kinds of change: -50.0% stands plain, while +1.0% carries the
    // "~" of a change within the spreads.
    for (const char* text : {"A: x86-laptop (", "B: arm-board (", "250.00 (-50.0%)", "101.01 (~+1.0%)",
                             "Not in every run", "A compress MB/s"})
        EXPECT_NE(table.out.find(text), std::string::npos) << text << "\n" << table.out;

    const auto markdown = RunCommand(ShellQuote(kCli) + " report --format markdown" + runs);
    EXPECT_NE(markdown.out.find("| file | bytes | codec |"), std::string::npos) << markdown.out;
    EXPECT_NE(markdown.out.find("### Not in every run"), std::string::npos);

    // CSV: one line per row and run that has it: 3 shared rows twice, 3 partial rows once.
    const auto csv = RunCommand(ShellQuote(kCli) + " report --format csv" + runs);
    EXPECT_EQ(Count(csv.out, "\n"), 1u + 6u + 3u) << csv.out;
    // After file, bytes, codec, level, block size and threads come whether the row is in every
    // run, the run's number counted from 1 and its label, then ratio, compress speed, its change
    // in percent and whether that is noise.
    EXPECT_NE(csv.out.find("text.txt,100000,LZ4,1,0,1,true,2,arm-board,0.5000,250.00,-50.00,false,"), std::string::npos)
        << csv.out;

    const auto json = RunCommand(ShellQuote(kCli) + " report --format json" + runs);
    // JSON holds one entry for each matched line with its runs inside, so the counts are 3 and 3
    // where CSV has 6 and 3 lines.
    EXPECT_EQ(Count(json.out, "\"in_every_run\": true"), 3u);
    EXPECT_EQ(Count(json.out, "\"in_every_run\": false"), 3u);
    EXPECT_NE(json.out.find("\"compress_change\": {\"percent\": -50.00, \"noise\": false}"), std::string::npos);
}

// The writers take a table of runs, and compare's output is the one-run case: report of one run
// writes, in every format, what compare writes for that run's rows.
TEST(ReportCommand, OneRunIsWrittenAsCompareWritesIt) {
    const bb::CompareRun run = bb::ReadCompareRunFile(kLaptop);
    for (const char* format : {"table", "markdown", "csv", "json", "html"}) {
        const auto report = RunCommand(ShellQuote(kCli) + " report --format " + format + " " + ShellQuote(kLaptop));
        ASSERT_EQ(report.status, 0) << report.err;
        std::ostringstream compare;
        // The expected text is made in this process from the rows as read, then compared whole
        // with the program's output. The name is looked up and dereferenced unchecked, so a format
        // added to the list above must be one that CompareFormatNamed knows.
        bb::WriteCompareRows(run.rows, *bb::CompareFormatNamed(format), compare, &run.machine);
        EXPECT_EQ(report.out, compare.str()) << format;
    }
    // Its JSON reads back as the run it was.
    const auto json = RunCommand(ShellQuote(kCli) + " report --format json " + ShellQuote(kLaptop));
    const bb::CompareRun back = bb::ReadCompareRun(json.out, "back");
    ASSERT_EQ(back.rows.size(), run.rows.size());
    // Keys say what was measured, not how fast, so this loop checks that the rows come back in
    // order with the same settings; their figures are not compared here.
    for (std::size_t i = 0; i < run.rows.size(); ++i) EXPECT_TRUE(bb::KeyOf(back.rows[i]) == bb::KeyOf(run.rows[i]));
    EXPECT_EQ(back.machine.label, "x86-laptop");
}

// Two runs at 1 and 2 threads share no row; --vary threads puts the rows alike but for the
// threads side by side, so the second thread's gain reads as a change; --vary block likewise.
TEST(ReportCommand, VaryPutsRowsOfOtherThreadsOrBlocksSideBySide) {
    bbtest::TempDir dir;
    const RowSpec lz4{.codec = "LZ4", .level = "1"};
    bbtest::WriteFile(dir / "one.json", RunDoc("box", {RowJson({}), RowJson(lz4)}));
    // 1000 bytes in 0.0005 s is 2.00 MB/s against 1.00 at one thread, hence +100.0%; LZ4 keeps its
    // 0.001 s and shows +0.0%. Both carry "~" because RowJson writes the same p10 and p90 for
    // every row, so the spreads overlap whatever the fastest time is.
    RowSpec zstd2{.threads = 2, .fastest = 0.0005}, lz42 = lz4;
    lz42.threads = 2;
    bbtest::WriteFile(dir / "two.json", RunDoc("box", {RowJson(zstd2), RowJson(lz42)}));
    const std::string runs = " " + ShellQuote(dir / "one.json") + " " + ShellQuote(dir / "two.json");
    const auto plain = RunCommand(ShellQuote(kCli) + " report" + runs);
    // Status 1 does not mean that nothing was printed: the table is written with its rows listed
    // apart, and the hint to use --vary goes to the error stream.
    EXPECT_EQ(plain.status, 1);
    EXPECT_NE(plain.out.find("No row is in every run."), std::string::npos) << plain.out;
    EXPECT_NE(plain.err.find("--vary threads"), std::string::npos) << plain.err;

    const auto threads = RunCommand(ShellQuote(kCli) + " report --vary threads" + runs);
    ASSERT_EQ(threads.status, 0) << threads.err;
    // Both runs are labelled "box", so the thread count joined to the label is what tells the
    // columns apart, in place of a "(2)".
    for (const char* text : {"A: box, 1 thread (", "B: box, 2 threads (", "2.00 (~+100.0%)", "1.00 (~+0.0%)"})
        EXPECT_NE(threads.out.find(text), std::string::npos) << text << "\n" << threads.out;
    EXPECT_EQ(threads.out.find("Not in every run"), std::string::npos) << threads.out;
    // The two spaces after the word pick out a column heading; the labels also contain "threads",
    // but followed by one space and a bracket.
    EXPECT_EQ(threads.out.find("threads  "), std::string::npos) << "no threads column: " << threads.out;

    const auto csv = RunCommand(ShellQuote(kCli) + " report --vary threads --format csv" + runs);
    // CSV keeps the row's own thread count, the 2 after the block size, although the label says it
    // too. The label now holds a comma, so it has to be quoted to stay one field.
    EXPECT_NE(csv.out.find("f.txt,1000,zstd:3,3,0,2,true,2,\"box, 2 threads\",0.5000,2.00,100.00,true,"),
              std::string::npos)
        << csv.out;

    // One run measured at two block sizes: a column group each.
    bbtest::WriteFile(dir / "blocks.json", RunDoc("box", {RowJson({}), RowJson({.block = 65536, .fastest = 0.002})}));
    // One file is enough here, since its rows are split by block size. Block 0 is shown as "whole
    // file" and 65536 as 64K; 0.002 s gives 0.50 MB/s, half of the first column's 1.00.
    const auto blocks = RunCommand(ShellQuote(kCli) + " report --vary block " + ShellQuote(dir / "blocks.json"));
    ASSERT_EQ(blocks.status, 0) << blocks.err;
    for (const char* text : {"A: box, whole file (", "B: box, block 64K (", "0.50 (~-50.0%)"})
        EXPECT_NE(blocks.out.find(text), std::string::npos) << text << "\n" << blocks.out;
    // A setting that --vary does not take is a usage error, status 2, unlike the status 1 of runs
    // that share no row.
    EXPECT_EQ(RunCommand(ShellQuote(kCli) + " report --vary level" + runs).status, 2);
}

// A run's JSON says when and how it was made (the settings that shape its figures, so that a
// pinned run is told from one that was not), and report's header shows it; runs saved before
// that still read, and say so.
TEST(ReportCommand, TheHeaderShowsWhenAndHowEachRunWasMade) {
    bbtest::TempDir dir;
    bbtest::WriteFile(dir / "in.json", bbtest::SampleJson());
    const std::string in = ShellQuote(dir / "in.json");
    const auto pinned = RunCommand(ShellQuote(kCli) +
                                   " compare --codecs lz4 --time 0 --loops 2 --pin 0 --precision 5% --max-time 0.5 "
                                   "--format json " + in);
    ASSERT_EQ(pinned.status, 0) << pinned.err;
    // Leaves out the pin and the loops and writes the time in another notation. The header checked
    // below gives the values in force: "--time 0.0005 --loops 1, not pinned", with no precision
    // shown for 0%.
    const auto loose = RunCommand(ShellQuote(kCli) + " compare --codecs lz4 --time 0.5e-3 --precision 0% --format json " + in);
    ASSERT_EQ(loose.status, 0) << loose.err;
    EXPECT_TRUE(pinned.out.starts_with("{\n  \"schema\": 3,\n  \"run\": {\"date\": \"")) << pinned.out;
    // In the command line the path stands without the shell's quotes. "/" binds tighter than "+",
    // so dir / "in.json" is built before it is joined to the text around it.
    EXPECT_NE(pinned.out.find("\"command_line\": \"blockbench-cli compare --codecs lz4 --time 0 --loops 2 --pin 0 "
                              "--precision 5% --max-time 0.5 --format json " + dir / "in.json" +
                              "\", \"time_seconds\": 0, \"loops\": 2, \"pin_cpu\": 0, \"precision_percent\": 5, "
                              "\"max_time_seconds\": 0.5}"),
              std::string::npos)
        << pinned.out;
    bbtest::WriteFile(dir / "pinned.json", pinned.out);
    bbtest::WriteFile(dir / "loose.json", loose.out);

    const bb::CompareRun run = bb::ReadCompareRunFile(dir / "pinned.json");
    EXPECT_EQ(run.schema, 3);
    ASSERT_TRUE(run.settings.has_value());
    // 0 is a real processor number, so it must not be taken for "not pinned"; the header below has
    // to say "pinned to processor 0".
    EXPECT_EQ(run.settings->pinCpu, 0);
    EXPECT_EQ(run.settings->minLoops, 2);
    // The file holds percent, 5, while the setting read back is a fraction, 0.05.
    EXPECT_DOUBLE_EQ(run.settings->precision, 0.05);
    EXPECT_EQ(run.settings->maxSeconds, 0.5);
    // The date differs from one execution to the next, so only its length of 20 characters is
    // checked here; the value itself is then looked for in report's header.
    EXPECT_EQ(run.settings->date.size(), std::string("2026-12-17T21:30:05Z").size()) << run.settings->date;
    EXPECT_FALSE(bb::ReadCompareRunFile(kLaptop).settings.has_value());
    EXPECT_EQ(bb::ReadCompareRunFile(kLaptop).schema, 1);

    const auto table = RunCommand(ShellQuote(kCli) + " report " + ShellQuote(dir / "pinned.json") + " " +
                                  ShellQuote(dir / "loose.json") + " " + ShellQuote(kLaptop));
    EXPECT_EQ(table.status, 1) << table.err;  // the fixture measured other files
    const std::string date = run.settings->date;
    EXPECT_NE(table.out.find("   run " + date +
                             ", --time 0 --loops 2 --precision 5% --max-time 0.5, pinned to processor 0: blockbench-cli"),
              std::string::npos)
        << table.out;
    EXPECT_NE(table.out.find(", --time 0.0005 --loops 1, not pinned: "), std::string::npos) << table.out;
    EXPECT_NE(table.out.find("   run settings not recorded\n"), std::string::npos) << table.out;

    // A later schema than this program knows is refused, naming it.
    try {
        // The rest of the document is valid, with an empty rows list like the one accepted in the
        // labelling test, so the schema number is the only ground for refusing it.
        bb::ReadCompareRun("{\"schema\": 4, \"rows\": []}", "new.json");
        ADD_FAILURE() << "a later schema was read";
    } catch (const bb::Error& e) {
        EXPECT_NE(std::string(e.what()).find("new.json: \"schema\" is 4: "), std::string::npos) << e.what();
    }
}

TEST(ReportCommand, BadInputIsNamedAndNothingIsWritten) {
    bbtest::TempDir dir;
    bbtest::WriteFile(dir / "other.json", std::string("{\"name\": \"not a run\"}"));
    // A good run comes first and a chart is asked for, so the empty output and the missing c.svg
    // show that all runs are read before anything is written.
    const auto notRun = RunCommand(ShellQuote(kCli) + " report " + ShellQuote(kLaptop) + " " +
                                   ShellQuote(dir / "other.json") + " --chart " + ShellQuote(dir / "c.svg"));
    EXPECT_EQ(notRun.status, 1);
    EXPECT_TRUE(notRun.out.empty()) << notRun.out;
    EXPECT_NE(notRun.err.find(dir / "other.json"), std::string::npos) << notRun.err;
    EXPECT_NE(notRun.err.find("has no \"rows\""), std::string::npos) << notRun.err;
    EXPECT_FALSE(fs::exists(dir / "c.svg"));

    // report's own JSON is of another shape: its rows hold runs, not timings.
    const auto own = RunCommand(ShellQuote(kCli) + " report --format json " + ShellQuote(kLaptop) + " " +
                                ShellQuote(kArm) + " > " + ShellQuote(dir / "report.json"));
    ASSERT_EQ(own.status, 0) << own.err;
    const auto fedBack =
        RunCommand(ShellQuote(kCli) + " report " + ShellQuote(kLaptop) + " " + ShellQuote(dir / "report.json"));
    EXPECT_EQ(fedBack.status, 1);
    EXPECT_TRUE(fedBack.out.empty()) << fedBack.out;
    EXPECT_NE(fedBack.err.find(dir / "report.json" + ": row 1: \"compress\" is missing"), std::string::npos)
        << fedBack.err;

    const auto missing = RunCommand(ShellQuote(kCli) + " report " + ShellQuote(dir / "none.json"));
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.err.find("none.json"), std::string::npos) << missing.err;

    // Runs that share no row: everything listed, and said.
    bbtest::WriteFile(dir / "g.json", RunDoc("g", {RowJson({.file = "g.txt"})}));
    const auto apart =
        RunCommand(ShellQuote(kCli) + " report " + ShellQuote(kLaptop) + " " + ShellQuote(dir / "g.json"));
    // Status 1 again, but here the table is written in full: the inputs could be read and merely
    // have nothing in common.
    EXPECT_EQ(apart.status, 1);
    EXPECT_NE(apart.out.find("No row is in every run."), std::string::npos) << apart.out;
    EXPECT_NE(apart.out.find("g.txt"), std::string::npos);
    EXPECT_NE(apart.err.find("no row is in every run"), std::string::npos) << apart.err;

    const auto usage = RunCommand(ShellQuote(kCli) + " report");
    EXPECT_EQ(usage.status, 2);
    EXPECT_NE(usage.err.find("blockbench-cli report"), std::string::npos);
}

TEST(ReportCommand, AChartPathThatCannotBeWrittenFailsWithoutTouchingTheRuns) {
    bbtest::TempDir dir;
    fs::create_directory(dir / "folder.svg");
    // A copy, because the link below leads the chart's path to a run file; a failure of this test
    // must not damage the fixture.
    fs::copy_file(kLaptop, dir / "a.json");
    const bbtest::Bytes before = bbtest::ReadFile(dir / "a.json");
    const struct {
        std::string chart, message;
    } cases[] = {
        {dir / "folder.svg", "folder.svg"},
        {dir / "no/such/folder/c.svg", "c.svg"},
        // The run itself, under a name that ends in .svg: a link to it.
        {dir / "link.svg", "The output is the source file"},
        {dir / "null.svg", "Not a regular file: it is a character device"},
    };
    // The cases above hold only paths, so the links may be made after them, but they must exist
    // before the loop runs the program.
    fs::create_symlink(dir / "a.json", dir / "link.svg");
    fs::create_symlink("/dev/null", dir / "null.svg");
    for (const auto& c : cases) {
        // link.svg leads to a.json, so both runs are the same one and all their rows match. Status
        // 1 can then come only from the chart, not from runs that share no row.
        const auto r = RunCommand(ShellQuote(kCli) + " report " + ShellQuote(dir / "a.json") + " " +
                                  ShellQuote(dir / "link.svg") + " --chart " + ShellQuote(c.chart));
        EXPECT_EQ(r.status, 1) << c.chart;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
    // Checked after all the cases, so a write through the link in one of them would show here.
    EXPECT_EQ(bbtest::ReadFile(dir / "a.json"), before);
    EXPECT_TRUE(fs::is_directory(dir / "folder.svg"));

    // The same option with a path that can be written, which shows that the failures above were
    // due to their paths.
    const auto good = RunCommand(ShellQuote(kCli) + " report " + ShellQuote(kLaptop) + " " + ShellQuote(kArm) +
                                 " --chart " + ShellQuote(dir / "c.svg"));
    ASSERT_EQ(good.status, 0) << good.err;
    const bbtest::Bytes svg = bbtest::ReadFile(dir / "c.svg");
    const std::string text(svg.begin(), svg.end());
    // Two runs times two phases, compress and decompress, gives 4 lines.
    EXPECT_EQ(Count(text, "<polyline"), 4u) << "each run's front in both phases on text.txt";
    EXPECT_NE(text.find("arm-board: LZ4, ratio 0.5000, 250.0 MB/s compress"), std::string::npos);
}

// A change judged by a test carries its margin: shown with it when real, as "no difference" when
// not; a change of a run saved without its rounds keeps the spreads' "~" as those files showed it.
TEST(ChangeText, TestedChangesShowTheirIntervalOthersTheSpreadsMark) {
    // The text follows the noise flag and does not work the interval out again: 1.5 with a margin
    // of 0.4 lies clear of zero, yet the flag is set and it reads "no difference". Cases with two
    // values have no margin and take the older form with or without "~". Figures are rounded to
    // one decimal, so -12.04 shows as -12.0 and 1.24 as 1.2, and zero gets a plus sign.
    const struct {
        bb::CompareRow::Change change;
        const char* text;
    } cases[] = {
        {{-12.04, false, 3.0}, "-12.0% \xC2\xB1 3.0%"},
        {{4.0, false, 1.24}, "+4.0% \xC2\xB1 1.2%"},
        {{1.5, true, 0.4}, "no difference"},
        {{-40.0, true, 60.0}, "no difference"},
        {{3.1, true}, "~+3.1%"},
        {{-50.0, false}, "-50.0%"},
        {{0.0, true}, "~+0.0%"},
    };
    for (const auto& c : cases) EXPECT_EQ(bb::report::ChangeText(c.change), c.text) << c.text;
}

}  // namespace
