// The choosing options as choose, compare and report read them, and choose's own command line.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "cli/choose_args.h"
#include "cli/choose_command.h"
#include "cli/report_command.h"
#include "cli/compare_support.h"

namespace {

using bb::ChooseCriteria;
using bb::Objective;

// compare's reading of the words, a file added.
ChooseCriteria Criteria(std::vector<std::string> args) {
    // The file goes last, so an option without its value would take "f" as that value. Cases here
    // must give complete options.
    args.push_back("f");
    return bb::ParseCompareArgs(args, bb::Catalogue()).criteria;
}

// The tolerance is relative, with a floor of 1e-9 for values below 1: about 8e-6 is allowed at
// 8000. It absorbs the rounding of conversions such as 40% to 0.4.
bool Near(double a, double b) { return std::fabs(a - b) <= 1e-9 * std::max(1.0, std::fabs(b)); }

// Each case parses its words through compare's own parser and hands the resulting criteria to a
// predicate, so a case can check the fields it sets and also those that must keep their defaults.
TEST(ChooseArgs, GoodValuesSetTheCriteria) {
    struct Case {
        std::vector<std::string> args;
        std::function<bool(const ChooseCriteria&)> holds;
    };
    // Expects the speed in Mbit/s and also the objective turned to Link, for command lines that do
    // ask for a choice.
    const auto link = [](double mbps) {
        return [mbps](const ChooseCriteria& c) { return Near(c.linkMbps, mbps) && c.objective == Objective::Link; };
    };
    // compare's --link alone asks for the end-to-end figures only: no choice, the objective stays.
    const auto rate = [](double mbps) {
        return [mbps](const ChooseCriteria& c) {
            // Given() being false is what tells a bare --link from a request to choose.
            return Near(c.linkMbps, mbps) && c.objective == Objective::Size && !c.Given();
        };
    };
    const auto heap = [](std::int64_t bytes) {
        // An empty optional compares unequal to any number, so a limit that was not set fails here
        // without a separate check.
        return [bytes](const ChooseCriteria& c) { return c.maxHeapBytes == bytes; };
    };
    const auto ratio = [](double r) {
        // The presence test must come first, because the ratio is dereferenced for Near.
        return [r](const ChooseCriteria& c) { return c.maxRatio && Near(*c.maxRatio, r); };
    };
    // Heap sizes count in powers of 1024, so 4k is 4096, while link rates count in powers of 1000,
    // so 1Gbit is 1000 Mbit/s and 500kbit is 0.5. Rates in bytes are multiplied by 8: 12.5MB/s is
    // 100 and 1GB/s is 8000.
    const Case cases[] = {
        {{}, [](const ChooseCriteria& c) {
             // With no options the objective is size, no limit is set, the link speed is 0 and
             // there is no cost model.
             return c.objective == Objective::Size && !c.minCompressMBps && !c.maxHeapBytes && !c.maxRatio &&
                    c.linkMbps == 0 && !c.cost;
         }},
        {{"--min-compress", "100"}, [](const ChooseCriteria& c) { return c.minCompressMBps == 100.0; }},
        {{"--min-decompress=2.5"}, [](const ChooseCriteria& c) { return c.minDecompressMBps == 2.5; }},
        {{"--max-heap", "64M"}, heap(std::int64_t{64} << 20)},
        {{"--max-heap=4k"}, heap(4096)},
        {{"--max-heap", "1G"}, heap(std::int64_t{1} << 30)},
        {{"--max-heap", "1000"}, heap(1000)},
        {{"--max-ratio", "0.4"}, ratio(0.4)},
        {{"--max-ratio", "40%"}, ratio(0.4)},
        {{"--max-ratio", "1"}, ratio(1)},
        {{"--link", "1Gbit"}, rate(1000)},
        {{"--link", "100Mbit"}, rate(100)},
        {{"--link", "100Mbit/s"}, rate(100)},
        {{"--link", "10Mbps"}, rate(10)},
        {{"--link", "2.5Gbit/s"}, rate(2500)},
        {{"--link", "500kbit"}, rate(0.5)},
        {{"--link", "1gbit"}, rate(1000)},
        {{"--link", "1Tbit"}, rate(1e6)},
        {{"--link", "12.5MB/s"}, rate(100)},
        {{"--link=1GB/s"}, rate(8000)},
        {{"--link", "1Gbit", "--min-compress", "1"}, link(1000)},  // a constraint asks for a choice
        {{"--objective", "decompress"}, [](const ChooseCriteria& c) { return c.objective == Objective::Decompress; }},
        {{"--objective=COMPRESS"}, [](const ChooseCriteria& c) { return c.objective == Objective::Compress; }},
        {{"--cost", "storage=0.02,months=12"},
         [](const ChooseCriteria& c) {
             // Keys left out keep values that do no harm to the sum: prices of 0 and one read.
             return c.objective == Objective::Cost && c.cost && c.cost->storagePerGbMonth == 0.02 &&
                    c.cost->months == 12 && c.cost->cpuPerCoreHour == 0 && c.cost->transferPerGb == 0 &&
                    c.cost->reads == 1;
         }},
        {{"--cost", "reads=3, cpu=0.05,transfer=0.09"},
         [](const ChooseCriteria& c) {
             // The keys may come in any order and with a space after a comma. Months left out
             // count as 1.
             return c.cost && c.cost->reads == 3 && c.cost->cpuPerCoreHour == 0.05 && c.cost->transferPerGb == 0.09 &&
                    c.cost->storagePerGbMonth == 0 && c.cost->months == 1;
         }},
        // The objective follows --cost, then --link, wherever --objective stands; one given wins.
        {{"--objective", "link", "--link", "1Gbit"}, link(1000)},
        {{"--link", "1Gbit", "--cost", "cpu=1", "--objective", "size"},
         [](const ChooseCriteria& c) { return c.objective == Objective::Size && c.cost && c.linkMbps == 1000; }},
        {{"--cost", "cpu=1", "--link", "1Gbit", "--objective", "cost"},
         [](const ChooseCriteria& c) { return c.objective == Objective::Cost; }},
    };
    for (const Case& c : cases) {
        std::string words;
        // The words go into the trace so that a failure names its command line; the predicate
        // alone would only report false.
        for (const std::string& word : c.args) words += word + " ";
        SCOPED_TRACE(words);
        EXPECT_TRUE(c.holds(Criteria(c.args)));
    }
}

TEST(ChooseArgs, BadValuesAreRefusedNamingTheOptionAndTheValue) {
    // Each entry pairs a command line with the complete message. Where a value is refused, the
    // message ends with that value as typed, so "150%" keeps its percent sign and a --cost list is
    // repeated whole.
    const std::pair<std::vector<std::string>, std::string> refused[] = {
        {{"--min-compress", "0"}, "--min-compress takes MB/s of source bytes above 0, such as 100: 0"},
        {{"--min-decompress", "fast"}, "--min-decompress takes MB/s of source bytes above 0, such as 100: fast"},
        {{"--min-compress", "inf"}, "--min-compress takes MB/s of source bytes above 0, such as 100: inf"},
        {{"--max-heap", "0"}, "--max-heap takes a size above 0 (64M, 1G: powers of 1024; or bytes): 0"},
        {{"--max-heap", "64X"}, "--max-heap takes a size above 0 (64M, 1G: powers of 1024; or bytes): 64X"},
        {{"--max-ratio", "1.5"},
         "--max-ratio takes compressed / source above 0 and at most 1, such as 0.4 or 40%: 1.5"},
        {{"--max-ratio", "0"}, "--max-ratio takes compressed / source above 0 and at most 1, such as 0.4 or 40%: 0"},
        {{"--max-ratio", "150%"},
         "--max-ratio takes compressed / source above 0 and at most 1, such as 0.4 or 40%: 150%"},
        {{"--objective", "speed"}, "--objective takes size, compress, decompress, link or cost: speed"},
        {{"--link", "100"}, "--link: give a unit: 100Mbit, 1Gbit (or bytes: 12.5MB/s): 100"},
        {{"--link", "100MiB/s"},
         "--link takes a rate such as 100Mbit, 1Gbit, 2.5Gbit/s, 10Mbps, or bytes with a capital B: 12.5MB/s: "
         "100MiB/s"},
        {{"--link", "fast"},
         "--link takes a rate such as 100Mbit, 1Gbit, 2.5Gbit/s, 10Mbps, or bytes with a capital B: 12.5MB/s: fast"},
        {{"--link", "1Xbit"},
         "--link takes a rate such as 100Mbit, 1Gbit, 2.5Gbit/s, 10Mbps, or bytes with a capital B: 12.5MB/s: 1Xbit"},
        {{"--link", "0Mbit"},
         "--link takes a rate above 0, such as 100Mbit, 1Gbit, 2.5Gbit/s, 10Mbps, or bytes with a capital B: "
         "12.5MB/s: 0Mbit"},
        {{"--link=-1Gbit"},
         "--link takes a rate above 0, such as 100Mbit, 1Gbit, 2.5Gbit/s, 10Mbps, or bytes with a capital B: "
         "12.5MB/s: -1Gbit"},
        {{"--link"}, "--link needs a value"},
        {{"--cost", "storage=0.02,egress=1"},
         "--cost has no key \"egress\" (it takes storage, months, cpu, transfer, reads): storage=0.02,egress=1"},
        {{"--cost", "storage=1,storage=2"}, "--cost gives storage twice: storage=1,storage=2"},
        {{"--cost", "storage=-1"}, "--cost: storage takes a number of 0 or more: storage=-1"},
        {{"--cost", "cpu=x"}, "--cost: cpu takes a number of 0 or more: cpu=x"},
        {{"--cost", "storage"},
         "--cost takes KEY=NUMBER items separated by commas (storage, months, cpu, transfer, reads): storage"},
        {{"--cost", "months=12,reads=2"},
         "--cost needs a price: storage=USD_PER_GB_MONTH, cpu=USD_PER_CORE_HOUR or transfer=USD_PER_GB: "
         "months=12,reads=2"},
        {{"--link", "1Gbit", "--cost", "cpu=1"}, "give --objective link or cost: --link and --cost are both given"},
        {{"--objective", "link"}, "--objective link needs the link's speed: give --link RATE, such as --link 100Mbit"},
        {{"--objective", "cost", "--link", "1Gbit"},
         "--objective cost needs the prices: give --cost storage=USD_PER_GB_MONTH,cpu=..., such as --cost "
         "storage=0.02,months=12"},
    };
    for (const auto& [args, message] : refused) {
        SCOPED_TRACE(message);
        std::vector<std::string> words = args;
        // A single word without "=" is an option whose value is missing, as in the "--link" case.
        // It gets no file after it, since "f" would be read as the value and give another message.
        // "--link=-1Gbit" is also one word but carries its value, so the file is added.
        if (words.size() > 1 || words.front().find('=') != std::string::npos) words.push_back("f");
        try {
            bb::ParseCompareArgs(words, bb::Catalogue());
            // Reached only when the parser threw nothing. It records the failure and lets the loop
            // go on to the remaining cases.
            ADD_FAILURE() << "taken";
        } catch (const bb::UsageError& e) {
            // The whole message is compared, so any change of wording in the parser has to be made
            // in the table too.
            EXPECT_EQ(std::string(e.what()), message);
        }
    }
}

// report reads the same options, and refuses what compare refuses.
TEST(ChooseArgs, ReportTakesThemToo) {
    // A link together with a heap limit must give the Link objective, as it does for compare when
    // a constraint is added. The two options also use the two ways of giving a value, as the next
    // word and after "=".
    const bb::ReportOptions options = bb::ParseReportArgs({"--link", "100Mbit", "--max-heap=64M", "run.json"});
    EXPECT_EQ(options.criteria.linkMbps, 100);
    EXPECT_EQ(options.criteria.objective, Objective::Link);
    EXPECT_EQ(options.criteria.maxHeapBytes, std::int64_t{64} << 20);
    EXPECT_EQ(options.runs, std::vector<std::string>{"run.json"});
    // The cost objective without prices is refused here as well.
    EXPECT_THROW(bb::ParseReportArgs({"--objective", "cost", "run.json"}), bb::UsageError);
}

// These command lines are only parsed: the test creates none of the files it names, so parsing
// must not depend on their being there.
TEST(ChooseArgs, ChoosesCommandLine) {
    const bb::ChooseOptions measured =
        bb::ParseChooseArgs({"--codecs", "lz4,zstd:1", "--save", "run.json", "--max-ratio=50%", "f"}, bb::Catalogue());
    EXPECT_EQ(measured.savePath, "run.json");
    EXPECT_EQ(measured.compare.files, std::vector<std::string>{"f"});
    EXPECT_EQ(measured.compare.codecs.size(), 2u);
    // 50% becomes 0.5, which a double holds exactly, so plain equality is enough here.
    EXPECT_EQ(measured.compare.criteria.maxRatio, 0.5);
    // Must stop the test when it fails, because back() on an empty vector is undefined.
    ASSERT_FALSE(measured.compare.outputs.empty());
    // The path given to --save is also added as the last of compare's outputs, besides being kept
    // in savePath.
    EXPECT_EQ(measured.compare.outputs.back().path, "run.json");

    // With --from no file to measure is given, and the choosing options and --format are still
    // read.
    const bb::ChooseOptions from =
        bb::ParseChooseArgs({"--from=run.json", "--objective", "decompress", "--format", "markdown"}, bb::Catalogue());
    EXPECT_EQ(from.fromPath, "run.json");
    EXPECT_EQ(from.compare.criteria.objective, Objective::Decompress);
    EXPECT_EQ(from.compare.format, bb::CompareFormat::Markdown);
    // compare takes --link alone as a column; choose, measuring or not, weighs by it.
    for (const std::vector<std::string>& args : {std::vector<std::string>{"--link", "1Gbit", "f"},
                                                 std::vector<std::string>{"--from", "r.json", "--link=1Gbit"}})
        EXPECT_EQ(bb::ParseChooseArgs(args, bb::Catalogue()).compare.criteria.objective, Objective::Link);
    // A saved run may bring its own link speed: --objective link waits for the run.
    EXPECT_EQ(
        bb::ParseChooseArgs({"--from", "run.json", "--objective", "link"}, bb::Catalogue()).compare.criteria.objective,
        Objective::Link);

    // No file is added to these command lines, unlike in the table for compare: a missing FILE is
    // itself one of the cases, and so is a FILE given beside --from. An option refused beside
    // --from is quoted as typed, so "--time=0" keeps its value. The last entry shows that a bad
    // value for --link gets the same message here as in compare.
    const std::pair<std::vector<std::string>, std::string> refused[] = {
        {{}, "choose needs at least one file to measure, or --from RUN.json"},
        {{"--from", "run.json", "--codecs", "lz4"},
         "choose --from measures nothing: it takes the choosing options, --format and --chart, not --codecs"},
        {{"--from", "run.json", "--time=0"},
         "choose --from measures nothing: it takes the choosing options, --format and --chart, not --time=0"},
        {{"--from", "run.json", "f"}, "choose --from reads a saved run and takes no FILE: f"},
        {{"--from", "run.json", "--save", "again.json"},
         "--save writes a measured run, and choose --from measures nothing: again.json"},
        {{"--from", "run.json", "--format", "csv"},
         "choose prints table, markdown or html (--save RUN.json writes the run's JSON): csv"},
        {{"--format", "json", "f"},
         "choose prints table, markdown or html (--save RUN.json writes the run's JSON): json"},
        {{"--from="}, "--from needs the JSON file of a run"},
        {{"--save"}, "--save needs a value"},
        {{"--from", "run.json", "--link", "100"}, "--link: give a unit: 100Mbit, 1Gbit (or bytes: 12.5MB/s): 100"},
    };
    for (const auto& [args, message] : refused) {
        SCOPED_TRACE(message);
        try {
            bb::ParseChooseArgs(args, bb::Catalogue());
            // Shows that a command line was accepted which should have been refused; the trace
            // above says which message was expected.
            ADD_FAILURE() << "taken";
        } catch (const bb::UsageError& e) {
            EXPECT_EQ(std::string(e.what()), message);
        }
    }
}

}  // namespace
