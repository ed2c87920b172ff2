// compare's command line made into options, and the measuring core on codecs made for the tests.
#include <gtest/gtest.h>

#include <algorithm>
#include <utility>

#include "cli/compare_support.h"

namespace {

namespace fs = std::filesystem;
using namespace comparetest;

// With no --codecs given, the list is the six window rows in their catalogue order with memcpy
// appended as the seventh, so the loop stops at index 6 and the last slot is checked on its own.
TEST(CompareOptions, DefaultsTakeEveryRowThenMemcpy) {
    const bb::CompareOptions o = bb::ParseCompareArgs({"a.json"}, bb::Catalogue());
    ASSERT_EQ(o.codecs.size(), 7u);
    for (std::size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(o.codecs[i].label, bb::WindowCodecs()[i]->window->label);
        // Compares addresses, not contents: the parsed codec must point at the catalogue's own
        // window entry, so an equal copy of that entry would fail here.
        EXPECT_EQ(bb::ContainerRow(o.codecs[i]), &*bb::WindowCodecs()[i]->window);  // the container is checked too
    }
    EXPECT_EQ(o.codecs[5].level, 1);  // ZLib's row deflates at level 1
    EXPECT_EQ(o.codecs[6].label, "memcpy");
    EXPECT_EQ(o.minSeconds, bb::kDefaultMinSeconds);
    EXPECT_EQ(o.minLoops, 1);
    EXPECT_EQ(o.precision, bb::kDefaultPrecision);
    EXPECT_EQ(o.maxSeconds, bb::kDefaultMaxSeconds);
    EXPECT_EQ(o.format, bb::CompareFormat::Table);
    EXPECT_TRUE(o.chartPath.empty());
    // One entry of 0 is what the list holds when --block is absent. It cannot be typed, since
    // "--block 0" is a usage error, so 0 stays free to mean that no block size was chosen.
    EXPECT_EQ(o.blockSizes, std::vector<std::int64_t>{0});
    EXPECT_EQ(o.threads, 1u);
    EXPECT_EQ(o.files, std::vector<std::string>{"a.json"});
}

// Covers both "--name value" and "--name=value". Codec names, the format and size suffixes match
// in either case, and the space after a comma is dropped. The chart path alone keeps its spelling,
// because it names a file.
TEST(CompareOptions, ValuesInBothSpellingsAndCodecsInTheGivenOrder) {
    const bb::CompareOptions o = bb::ParseCompareArgs(
        {"--codecs", "zlib, MEMCPY,lz4,zlib", "--time=0.25", "--loops", "7", "--format=CSV", "--chart", "c.SVG",
         "--block", "4K,64k,1M,4K", "--threads=2", "--sort", "ratio", "x", "--", "-dash"},
        bb::Catalogue());
    // A repeated codec keeps its first place: zlib, MEMCPY, lz4, zlib gives three entries, not
    // four, each under the catalogue's spelling.
    EXPECT_EQ(Labels(o), (std::vector<std::string>{"ZLib", "memcpy", "LZ4"}));
    EXPECT_EQ(o.minSeconds, 0.25);
    EXPECT_EQ(o.minLoops, 7);
    EXPECT_EQ(o.format, bb::CompareFormat::Csv);
    EXPECT_EQ(o.chartPath, "c.SVG");
    // 4K, 64k, 1M, 4K become 4096, 65536 and 1048576; the second 4K adds nothing, so no block size
    // is measured twice.
    EXPECT_EQ(o.blockSizes, (std::vector<std::int64_t>{4096, 65536, 1 << 20}));
    EXPECT_EQ(o.threads, 2u);
    EXPECT_EQ(o.sort, bb::SortKey::Ratio);
    // The bare "--" ends the options. Without it "-dash" would be refused as an unknown option, as
    // "-x" is in UsageErrors.
    EXPECT_EQ(o.files, (std::vector<std::string>{"x", "-dash"}));
}

// A bare number after a comma is a further level of the codec before it, so "good:1,3,9" is three
// entries. Later words still belong to --codecs while they name codecs; "file" names none, so it
// ends the list.
TEST(CompareOptions, LevelsAsListsAndSeveralWords) {
    const bb::CompareOptions o =
        bb::ParseCompareArgs({"--codecs", "good:1,3,9", "liar", "good:3,counted", "file", "good"}, kTestCatalogue);
    // The second good:3 is dropped as a duplicate, leaving five entries from six mentions.
    EXPECT_EQ(Labels(o), (std::vector<std::string>{"Good:1", "Good:3", "Good:9", "Liar", "Counted"}));
    EXPECT_EQ(o.codecs[2].level, 9);
    // Once the first file is met, the words after it are files too, even one spelled like a codec:
    // the last "good" is an input here.
    EXPECT_EQ(o.files, (std::vector<std::string>{"file", "good"}));
    // "all" takes each codec once, at its default level where it has levels, hence Good:5, and
    // includes memcpy.
    const bb::CompareOptions all = bb::ParseCompareArgs({"--codecs", "all", "f"}, kTestCatalogue);
    EXPECT_EQ(Labels(all), (std::vector<std::string>{"Good:5", "Liar", "Refusing", "Counted", "memcpy"}));
}

// Each codec runs once per filter, its filtered rows beside it; "none" is the codec alone, and a
// filtered window row verifies no container (the container holds unfiltered bytes).
TEST(CompareOptions, FiltersMakeARowPerCodecAndFilter) {
    const bb::CompareOptions o = bb::ParseCompareArgs(
        {"--codecs", "lz4,zstd:1", "--filter", "none,shuffle:4", "Delta:2", "delta:2", "f"}, bb::Catalogue());
    // Codecs are the outer order and filters the inner one: two codecs times none, shuffle:4 and
    // delta:2 give six rows. "Delta:2" and "delta:2" are one filter, as case does not count.
    EXPECT_EQ(Labels(o), (std::vector<std::string>{"LZ4", "LZ4 +shuffle:4", "LZ4 +delta:2", "zstd:1",
                                                   "zstd:1 +shuffle:4", "zstd:1 +delta:2"}));
    EXPECT_NE(bb::ContainerRow(o.codecs[0]), nullptr);
    EXPECT_EQ(bb::ContainerRow(o.codecs[1]), nullptr);
    EXPECT_EQ(o.codecs[1].filter, (bb::filters::Filter{bb::filters::Kind::Shuffle, 4}));
    EXPECT_EQ(o.files, std::vector<std::string>{"f"});
    // Blosc's shuffled settings are named, not listed.
    const bb::CompareOptions blosc = bb::ParseCompareArgs({"--codecs", "BLOSC-LZ4-BITSHUFFLE2:3", "f"}, bb::Catalogue());
    EXPECT_EQ(Labels(blosc), std::vector<std::string>{"blosc-lz4-bitshuffle2:3"});
    // Caught by hand because the wording matters as well as the type. ADD_FAILURE is reached only
    // if parsing returns, so an accepted value cannot pass unnoticed.
    try {
        bb::ParseCompareArgs({"--filter", "shuffle:0", "f"}, bb::Catalogue());
        ADD_FAILURE() << "shuffle:0 accepted";
    } catch (const bb::UsageError& e) {
        EXPECT_STREQ(e.what(), "--filter: the element size of shuffle must be 1 to 16 bytes, not 0");
    }
}

// Checks only that each command line is refused with a UsageError, not with what words; messages
// are compared in the tests that name them.
TEST(CompareOptions, UsageErrors) {
    // Most lists carry the file "f", so that a missing input is not what gets them refused. The
    // first two do lack one: an empty command line, and an option with a good value but no file.
    // 1099511627776G is 2^40 times 2^30, which no 64-bit integer holds, so the suffix must not be
    // multiplied in unchecked.
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"--time", "0"},
        {"--bogus", "f"},
        {"-x", "f"},
        {"--codecs", "lz5", "f"},
        {"--codecs", "lz4,,zlib", "f"},
        {"--codecs="},
        {"--codecs", "zstd:99", "f"},
        {"--codecs", "zstd:x", "f"},
        {"--codecs", "SynLZ:1", "f"},
        {"--time", "-1", "f"},
        {"--time", "1s", "f"},
        {"--time", "nan", "f"},
        {"--time", "inf", "f"},
        {"--loops", "0", "f"},
        {"--loops", "2.5", "f"},
        {"--loops", "99999999999999999999", "f"},
        {"--format", "xml", "f"},
        {"--chart=", "f"},
        {"--chart", "notsvg.png", "f"},
        {"--block", "0", "f"},
        {"--block", "2G", "f"},
        {"--block", "4K,", "f"},
        {"--block", "4X", "f"},
        {"--block", "1099511627776G", "f"},
        {"--threads", "0", "f"},
        {"--threads", "100000", "f"},
        {"--sort", "size", "f"},
        {"--pin", "-1", "f"},
        {"--pin", "100000", "f"},
        {"--chart", "svg", "f"},
        {"f", "--loops"},
        {"--filter", "shuffle:0", "f"},
        {"--filter", "delta:17", "f"},
        {"--filter", "rle:2", "f"},
        {"--filter", "shuffle", "f"},
        {"--filter", "none,", "f"},
        {"--codecs", "blosc-lz4-shuffle3", "f"},
    };
    for (const auto& args : cases) {
        // The words are joined for the failure text, since the loop would otherwise not show which
        // list was accepted.
        std::string shown;
        for (const auto& a : args) shown += a + ' ';
        EXPECT_THROW(bb::ParseCompareArgs(args, bb::Catalogue()), bb::UsageError) << shown;
    }
    try {
        bb::ParseCompareArgs({"--codecs", "zstdd", "f"}, bb::Catalogue());
    } catch (const bb::UsageError& e) {
        EXPECT_NE(std::string(e.what()).find("zstd"), std::string::npos) << "lists what exists: " << e.what();
    }
}

// --precision takes a percentage only (a bare 0.01 could mean 1% or 0.01%), --max-time a cap no
// shorter than --time, in either order; without --max-time the cap is three times --time, so that
// --time alone never contradicts it and --time 0 runs its loops alone.
TEST(CompareOptions, PrecisionAndItsTimeCap) {
    // The expected values stand in the order precision, cap, minimum time, which is not the order
    // the options are written in.
    struct Taken {
        std::vector<std::string> args;
        double precision, maxSeconds, minSeconds;
    };
    // The derived cap is itself held to the 3600 limit: --time 0.5 gives 1.5, but --time 3600
    // gives 3600 and not 10800. A cap equal to --time is accepted, as the row with 2 and 2 shows.
    const Taken taken[] = {
        {{"--precision", "1%"}, 0.01, bb::kDefaultMaxSeconds, bb::kDefaultMinSeconds},
        {{"--precision=0.5%", "--time", "0"}, 0.005, 0, 0},
        {{"--precision", "0%", "--time", "0.5"}, 0, 1.5, 0.5},
        {{"--precision", "50%", "--time", "0.5"}, 0.5, 1.5, 0.5},
        {{"--max-time", "10", "--time", "2"}, bb::kDefaultPrecision, 10, 2},
        {{"--max-time", "2", "--time", "2"}, bb::kDefaultPrecision, 2, 2},
        {{"--time", "0.25", "--max-time=0.5"}, bb::kDefaultPrecision, 0.5, 0.25},
        {{"--time", "3600"}, bb::kDefaultPrecision, 3600, 3600},
    };
    // Taken by value because the file name is appended to the arguments below; the table itself is
    // const.
    for (Taken c : taken) {
        SCOPED_TRACE(c.args.front() + " " + c.args[1]);
        c.args.push_back("f");
        const bb::CompareOptions o = bb::ParseCompareArgs(c.args, bb::Catalogue());
        // A percentage divided by 100 may differ from the literal in its last bits, so precision
        // is compared with a tolerance. The seconds used here are exactly representable and are
        // compared exactly.
        EXPECT_DOUBLE_EQ(o.precision, c.precision);
        EXPECT_EQ(o.maxSeconds, c.maxSeconds);
        EXPECT_EQ(o.minSeconds, c.minSeconds);
    }
    const std::string percent = "--precision takes a percentage from 0% (off) to 50%, such as 1% or 0.5%: ";
    const std::string cap = "--max-time takes seconds above 0, to 3600: ";
    // Each message ends with the value as typed, so "--precision=" ends right after the colon and
    // space. The two rows that set --time against --max-time use both orders, so the comparison
    // has to wait until all options are read.
    const std::pair<std::vector<std::string>, std::string> refused[] = {
        {{"--precision", "0.01"}, percent + "0.01"},
        {{"--precision", "2"}, percent + "2"},
        {{"--precision", "%"}, percent + "%"},
        {{"--precision", "-1%"}, percent + "-1%"},
        {{"--precision", "50.5%"}, percent + "50.5%"},
        {{"--precision", "nan%"}, percent + "nan%"},
        {{"--precision", "1%%"}, percent + "1%%"},
        {{"--precision", "1 %"}, percent + "1 %"},
        {{"--precision="}, percent},
        {{"--max-time", "0"}, cap + "0"},
        {{"--max-time", "-1"}, cap + "-1"},
        {{"--max-time", "3600.5"}, cap + "3600.5"},
        {{"--max-time", "inf"}, cap + "inf"},
        {{"--max-time", "3s"}, cap + "3s"},
        {{"--time", "2", "--max-time", "1"}, "--max-time must be at least --time (2 s): 1"},
        {{"--max-time", "0.5", "--time", "0.75"}, "--max-time must be at least --time (0.75 s): 0.5"},
        {{"f", "--max-time"}, "--max-time needs a value"},
    };
    for (auto [args, message] : refused) {
        SCOPED_TRACE(message);
        // The row starting with "f" tests an option at the very end; a file name appended there
        // would be taken as the value of --max-time and hide the error.
        if (args.front() != "f") args.push_back("f");
        try {
            bb::ParseCompareArgs(args, bb::Catalogue());
            ADD_FAILURE() << "taken";
        } catch (const bb::UsageError& e) {
            EXPECT_EQ(std::string(e.what()), message);
        }
    }
}

// The defaults live in one place; the usage is made from it, and the manual page and the README,
// which state them in words, must say the same.
TEST(CompareOptions, UsageManualAndReadmeStateTheDefaults) {
    // Streaming a double drops trailing zeros and rounds to six digits, giving the form a person
    // would write: 1.0 is "1", where std::to_string would give "1.000000".
    const auto shown = [](double value) {
        std::ostringstream out;
        out << value;
        return out.str();
    };
    const std::string precision = "default " + shown(bb::kDefaultPrecision * 100) + "%";
    const std::string cap = "default " + shown(bb::kDefaultMaxSeconds);
    const std::string time = "default " + shown(bb::kDefaultMinSeconds);
    const std::string usage = bb::CompareUsage();
    for (const std::string& said : {precision, cap, time}) EXPECT_NE(usage.find(said), std::string::npos) << said;
    // Each option's own paragraph: from its name to the next option.
    const auto paragraph = [](const std::string& text, const std::string& start, const std::string& end) {
        // A missing option yields an empty paragraph, in which no default can be found, so the
        // expectation fails. The end is searched for only past the start; if there is none, substr
        // runs to the end of the text.
        const std::size_t from = text.find(start);
        if (from == std::string::npos) return std::string();
        return text.substr(from, text.find(end, from + start.size()) - from);
    };
    const auto read = [](const char* name) {
        const bbtest::Bytes bytes = bbtest::ReadFile(std::string(BLOCKBENCH_SOURCE_DIR) + "/" + name);
        return std::string(bytes.begin(), bytes.end());
    };
    const std::string manual = read("packaging/blockbench-cli.1");
    // In the manual's source hyphens are written as \- and .TP opens the next option. Searching
    // one paragraph at a time keeps another option's equal default from satisfying the check.
    EXPECT_NE(paragraph(manual, ".BI \\-\\-precision", ".TP").find(precision), std::string::npos);
    EXPECT_NE(paragraph(manual, ".BI \\-\\-max\\-time", ".TP").find(cap), std::string::npos);
    EXPECT_NE(paragraph(manual, ".BI \\-\\-time", ".TP").find(time), std::string::npos);
    const std::string readme = read("README.md");
    EXPECT_NE(readme.find("`--precision P%` (" + precision), std::string::npos) << precision;
    EXPECT_NE(readme.find("`--max-time SECONDS` (" + cap), std::string::npos) << cap;
    EXPECT_NE(readme.find("`--time` seconds (" + time), std::string::npos) << time;
}

// ---------------------------------------------------------------- measuring

TEST(CompareMeasure, WrongRestoreAndFailingStepAreCaughtAndTheRestStillRun) {
    bbtest::TempDir dir;
    bbtest::WriteFile(dir / "a.bin", bbtest::RandomBytes(300, 1));
    std::ostringstream out, err;
    // The two failing codecs come first on purpose: Good's row can only appear if the run goes on
    // after them. One failed row is enough for status 1.
    const int status =
        bb::RunCompare(Options({"--codecs", "liar,refusing,good", "--format", "csv", dir / "a.bin"}), out, err);
    EXPECT_EQ(status, 1);
    const auto lines = Lines(out.str());
    ASSERT_EQ(lines.size(), 4u) << out.str();
    EXPECT_NE(lines[1].find(",Liar,300,300,1.0000,"), std::string::npos) << lines[1];
    EXPECT_NE(lines[1].find(",false,"), std::string::npos) << lines[1];
    // The four empty fields are compressed size, ratio and the two speeds: a codec that throws has
    // no figures. Liar above did finish, so it keeps its figures and only verified is false.
    EXPECT_NE(lines[2].find(",Refusing,300,,,,,false,"), std::string::npos) << lines[2];
    EXPECT_NE(lines[3].find(",Good:5,300,300,1.0000,"), std::string::npos) << lines[3];
    // After verified come level 5, block size 0, one thread and all_files false.
    EXPECT_NE(lines[3].find(",true,5,0,1,false,"), std::string::npos) << lines[3];
    // Offsets count from zero, so 299 is the last of the 300 bytes; a check that stopped short of
    // the end would miss it.
    EXPECT_NE(err.str().find("Liar: restored bytes differ from the source (first difference at byte 299)"),
              std::string::npos)
        << err.str();
    EXPECT_NE(err.str().find("Refusing compress failed: The Refusing codec is not built yet"), std::string::npos)
        << err.str();

    // A fresh error stream, because err already holds the "failed" line of the first run.
    std::ostringstream quiet;
    EXPECT_EQ(bb::RunCompare(Options({"--codecs", "good,memcpy", dir / "a.bin"}), out, quiet), 0);
    EXPECT_EQ(quiet.str().find("failed"), std::string::npos) << quiet.str();
}

// A numeric series through real codecs behind each filter, in blocks whose length is no multiple of
// the element (a tail shorter than it in every block) and on two threads: every row verifies, and
// delta makes the series smaller than the codec alone.
TEST(CompareMeasure, FilteredRowsRoundTripPerBlock) {
    bbtest::TempDir dir;
    bbtest::Bytes series;
    std::uint32_t value = 1000000;
    const bbtest::Bytes noise = bbtest::RandomBytes(60001, 5);
    // 60001 / 4 gives 15000 numbers, each 0 to 7 above the one before and stored low byte first.
    // Neighbours therefore differ by little, which is what delta:4 turns into small, repetitive
    // bytes.
    for (std::size_t i = 0; i < noise.size() / 4; ++i) {
        value += noise[i] % 8;
        for (int k = 0; k < 4; ++k) series.push_back(static_cast<std::uint8_t>(value >> (8 * k)));
    }
    // One stray byte brings the file to 60001 bytes, no multiple of four.
    series.push_back(0x42);
    bbtest::WriteFile(dir / "series.bin", series);
    std::ostringstream out, err;
    // A full block of 10001 bytes leaves 1 byte over for 4-byte elements and 2 for delta:3.
    // delta:3 does not fit the data's width at all, yet must restore it exactly.
    const int status = bb::RunCompare(
        bb::ParseCompareArgs({"--time", "0", "--codecs", "lz4,zstd:1,isal:1,blosc-lz4:5", "--filter",
                              "none,shuffle:4,bitshuffle:4,delta:4,delta:3", "--block", "10001", "--threads", "2",
                              "--format", "csv", dir / "series.bin"},
                             bb::Catalogue()),
        out, err);
    EXPECT_EQ(status, 0) << err.str();
    const auto lines = Lines(out.str());
    // The heading plus four codecs times five filter settings, 21 lines.
    ASSERT_EQ(lines.size(), 1u + 4 * 5) << out.str();
    std::map<std::string, std::int64_t> sizes;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        EXPECT_NE(lines[i].find(",true,"), std::string::npos) << lines[i];
        // file,codec,source,compressed,...
        std::istringstream fields(lines[i]);
        std::string file, codec, source, compressed;
        std::getline(fields, file, ',');
        std::getline(fields, codec, ',');
        std::getline(fields, source, ',');
        std::getline(fields, compressed, ',');
        // Keyed by the full label, such as "LZ4 +delta:4", so each filtered row has its own size.
        // Splitting at plain commas relies on the file column holding none.
        sizes[codec] = std::stoll(compressed);
    }
    for (const char* codec : {"LZ4", "zstd:1", "isal:1", "blosc-lz4:5"}) {
        SCOPED_TRACE(codec);
        // Both labels are checked first because operator[] would add a missing one with size 0,
        // and a missing delta row would then pass as the smaller.
        ASSERT_TRUE(sizes.count(codec) && sizes.count(std::string(codec) + " +delta:4"));
        EXPECT_LT(sizes[std::string(codec) + " +delta:4"], sizes[codec]);
    }
}

}  // namespace
