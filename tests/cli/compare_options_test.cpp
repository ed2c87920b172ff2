// compare's command line made into options, and the measuring core on codecs made for the tests.
#include <gtest/gtest.h>

#include "cli/compare_support.h"

namespace {

namespace fs = std::filesystem;
using namespace comparetest;

TEST(CompareOptions, DefaultsTakeEveryRowThenMemcpy) {
    const bb::CompareOptions o = bb::ParseCompareArgs({"a.json"}, bb::Catalogue());
    ASSERT_EQ(o.codecs.size(), 7u);
    for (std::size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(o.codecs[i].label, bb::WindowCodecs()[i]->window->label);
        EXPECT_EQ(bb::ContainerRow(o.codecs[i]), &*bb::WindowCodecs()[i]->window);  // the container is checked too
    }
    EXPECT_EQ(o.codecs[5].level, 1);  // ZLib's row deflates at level 1
    EXPECT_EQ(o.codecs[6].label, "memcpy");
    EXPECT_EQ(o.minSeconds, 1.0);
    EXPECT_EQ(o.minLoops, 1);
    EXPECT_EQ(o.format, bb::CompareFormat::Table);
    EXPECT_TRUE(o.chartPath.empty());
    EXPECT_EQ(o.blockSizes, std::vector<std::int64_t>{0});
    EXPECT_EQ(o.threads, 1u);
    EXPECT_EQ(o.files, std::vector<std::string>{"a.json"});
}

TEST(CompareOptions, ValuesInBothSpellingsAndCodecsInTheGivenOrder) {
    const bb::CompareOptions o = bb::ParseCompareArgs(
        {"--codecs", "zlib, MEMCPY,lz4,zlib", "--time=0.25", "--loops", "7", "--format=CSV", "--chart", "c.SVG",
         "--block", "4K,64k,1M,4K", "--threads=2", "--sort", "ratio", "x", "--", "-dash"},
        bb::Catalogue());
    EXPECT_EQ(Labels(o), (std::vector<std::string>{"ZLib", "memcpy", "LZ4"}));
    EXPECT_EQ(o.minSeconds, 0.25);
    EXPECT_EQ(o.minLoops, 7);
    EXPECT_EQ(o.format, bb::CompareFormat::Csv);
    EXPECT_EQ(o.chartPath, "c.SVG");
    EXPECT_EQ(o.blockSizes, (std::vector<std::int64_t>{4096, 65536, 1 << 20}));
    EXPECT_EQ(o.threads, 2u);
    EXPECT_EQ(o.sort, bb::SortKey::Ratio);
    EXPECT_EQ(o.files, (std::vector<std::string>{"x", "-dash"}));
}

TEST(CompareOptions, LevelsAsListsAndSeveralWords) {
    const bb::CompareOptions o =
        bb::ParseCompareArgs({"--codecs", "good:1,3,9", "liar", "good:3,counted", "file", "good"}, kTestCatalogue);
    EXPECT_EQ(Labels(o), (std::vector<std::string>{"Good:1", "Good:3", "Good:9", "Liar", "Counted"}));
    EXPECT_EQ(o.codecs[2].level, 9);
    EXPECT_EQ(o.files, (std::vector<std::string>{"file", "good"}));
    const bb::CompareOptions all = bb::ParseCompareArgs({"--codecs", "all", "f"}, kTestCatalogue);
    EXPECT_EQ(Labels(all), (std::vector<std::string>{"Good:5", "Liar", "Refusing", "Counted", "memcpy"}));
}

// Each codec runs once per filter, its filtered rows beside it; "none" is the codec alone, and a
// filtered window row verifies no container (the container holds unfiltered bytes).
TEST(CompareOptions, FiltersMakeARowPerCodecAndFilter) {
    const bb::CompareOptions o = bb::ParseCompareArgs(
        {"--codecs", "lz4,zstd:1", "--filter", "none,shuffle:4", "Delta:2", "delta:2", "f"}, bb::Catalogue());
    EXPECT_EQ(Labels(o), (std::vector<std::string>{"LZ4", "LZ4 +shuffle:4", "LZ4 +delta:2", "zstd:1",
                                                   "zstd:1 +shuffle:4", "zstd:1 +delta:2"}));
    EXPECT_NE(bb::ContainerRow(o.codecs[0]), nullptr);
    EXPECT_EQ(bb::ContainerRow(o.codecs[1]), nullptr);
    EXPECT_EQ(o.codecs[1].filter, (bb::filters::Filter{bb::filters::Kind::Shuffle, 4}));
    EXPECT_EQ(o.files, std::vector<std::string>{"f"});
    // Blosc's shuffled settings are named, not listed.
    const bb::CompareOptions blosc = bb::ParseCompareArgs({"--codecs", "BLOSC-LZ4-BITSHUFFLE2:3", "f"}, bb::Catalogue());
    EXPECT_EQ(Labels(blosc), std::vector<std::string>{"blosc-lz4-bitshuffle2:3"});
    try {
        bb::ParseCompareArgs({"--filter", "shuffle:0", "f"}, bb::Catalogue());
        ADD_FAILURE() << "shuffle:0 accepted";
    } catch (const bb::UsageError& e) {
        EXPECT_STREQ(e.what(), "--filter: the element size of shuffle must be 1 to 16 bytes, not 0");
    }
}

TEST(CompareOptions, UsageErrors) {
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

// ---------------------------------------------------------------- measuring

TEST(CompareMeasure, WrongRestoreAndFailingStepAreCaughtAndTheRestStillRun) {
    bbtest::TempDir dir;
    bbtest::WriteFile(dir / "a.bin", bbtest::RandomBytes(300, 1));
    std::ostringstream out, err;
    const int status =
        bb::RunCompare(Options({"--codecs", "liar,refusing,good", "--format", "csv", dir / "a.bin"}), out, err);
    EXPECT_EQ(status, 1);
    const auto lines = Lines(out.str());
    ASSERT_EQ(lines.size(), 4u) << out.str();
    EXPECT_NE(lines[1].find(",Liar,300,300,1.0000,"), std::string::npos) << lines[1];
    EXPECT_NE(lines[1].find(",false,"), std::string::npos) << lines[1];
    EXPECT_NE(lines[2].find(",Refusing,300,,,,,false,"), std::string::npos) << lines[2];
    EXPECT_NE(lines[3].find(",Good:5,300,300,1.0000,"), std::string::npos) << lines[3];
    EXPECT_NE(lines[3].find(",true,5,0,1,false,"), std::string::npos) << lines[3];
    EXPECT_NE(err.str().find("Liar: restored bytes differ from the source (first difference at byte 299)"),
              std::string::npos)
        << err.str();
    EXPECT_NE(err.str().find("Refusing compress failed: The Refusing codec is not built yet"), std::string::npos)
        << err.str();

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
    for (std::size_t i = 0; i < noise.size() / 4; ++i) {
        value += noise[i] % 8;
        for (int k = 0; k < 4; ++k) series.push_back(static_cast<std::uint8_t>(value >> (8 * k)));
    }
    series.push_back(0x42);
    bbtest::WriteFile(dir / "series.bin", series);
    std::ostringstream out, err;
    const int status = bb::RunCompare(
        bb::ParseCompareArgs({"--time", "0", "--codecs", "lz4,zstd:1,isal:1,blosc-lz4:5", "--filter",
                              "none,shuffle:4,bitshuffle:4,delta:4,delta:3", "--block", "10001", "--threads", "2",
                              "--format", "csv", dir / "series.bin"},
                             bb::Catalogue()),
        out, err);
    EXPECT_EQ(status, 0) << err.str();
    const auto lines = Lines(out.str());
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
        sizes[codec] = std::stoll(compressed);
    }
    for (const char* codec : {"LZ4", "zstd:1", "isal:1", "blosc-lz4:5"}) {
        SCOPED_TRACE(codec);
        ASSERT_TRUE(sizes.count(codec) && sizes.count(std::string(codec) + " +delta:4"));
        EXPECT_LT(sizes[std::string(codec) + " +delta:4"], sizes[codec]);
    }
}

}  // namespace
