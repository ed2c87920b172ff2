// Which units a sample takes and which shard a file falls in: fixed by the seed and the path
// relative to the input named, so that every machine picks alike wherever the tree lies.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "bench/compare.h"
#include "bench/sample.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;

// Golden values: a change of the hash would move every sample and every shard of runs already
// split across machines, so it is caught here.
TEST(Sample, TheHashIsFixed) {
    struct Case {
        std::uint64_t seed;
        const char* relative;
        std::int64_t offset;
        std::uint64_t hash;
    };
    const Case cases[] = {
        {0, "", 0, 0xbf2ed99dd3c945e8ULL},
        {1, "bash/README", 0, 0x8ced33e3ed70fd62ULL},
        {42, "logs/app.log", 65536, 0x909bcb476297d595ULL},
        {0x7368617264, "bash/README", -1, 0xd8121348ba7355ceULL},
    };
    for (const Case& c : cases) EXPECT_EQ(bb::UnitHash(c.seed, c.relative, c.offset), c.hash) << c.relative;
    EXPECT_EQ(bb::ShardOf("bash/README", 7), 1);
    EXPECT_EQ(bb::ShardOf("a.txt", 17), 5);
    EXPECT_EQ(bb::ShardOf("a.txt", 1), 1);
}

TEST(Sample, StrataByExtensionAndTopFolder) {
    struct Case {
        const char* relative;
        bb::StrataBy by;
        const char* stratum;
    };
    const Case cases[] = {
        {"bash/README", bb::StrataBy::Extension, "(none)"},  {"a/b.TAR.GZ", bb::StrataBy::Extension, ".gz"},
        {".bashrc", bb::StrataBy::Extension, "(none)"},      {"home/.bashrc", bb::StrataBy::Extension, "(none)"},
        {"conf.d/hosts", bb::StrataBy::Extension, "(none)"}, {"notes.", bb::StrataBy::Extension, "(none)"},
        {"lib/libz.so.1.2.13", bb::StrataBy::Extension, ".so"}, {"db.7", bb::StrataBy::Extension, "(none)"},
        {"r/x.gz.1", bb::StrataBy::Extension, ".gz"},
        {"x/.cache.json", bb::StrataBy::Extension, ".json"}, {"bash/doc/README.md", bb::StrataBy::TopFolder, "bash"},
        {"README.md", bb::StrataBy::TopFolder, "(top)"},
    };
    for (const Case& c : cases) EXPECT_EQ(bb::StratumOf(c.relative, c.by), c.stratum) << c.relative;
    EXPECT_STREQ(bb::StrataByName(bb::StrataBy::Extension), "extension");
    EXPECT_STREQ(bb::StrataByName(bb::StrataBy::TopFolder), "top folder");
}

// A sample takes about its rate, all at rate 1, and a larger rate keeps every unit of a smaller
// one (the same seed): a sample grows rather than changes.
TEST(Sample, ASampleTakesItsRateAndGrowsWithIt) {
    std::vector<std::string> paths;
    for (int i = 0; i < 4000; ++i) paths.push_back("d" + std::to_string(i % 13) + "/f" + std::to_string(i) + ".txt");
    int tenth = 0, fifth = 0;
    for (const std::string& path : paths) {
        const bool small = bb::InSample({0.1, 3}, path, 4096), large = bb::InSample({0.2, 3}, path, 4096);
        EXPECT_TRUE(!small || large) << path;
        tenth += small;
        fifth += large;
        EXPECT_TRUE(bb::InSample({1, 3}, path, 0));
    }
    EXPECT_NEAR(tenth, 400, 60);
    EXPECT_NEAR(fifth, 800, 80);
}

class Quiet final : public bb::CompareEvents {};

// A tree of files in several folders and of several kinds.
std::vector<std::string> MakeTree(const fs::path& root) {
    std::vector<std::string> relative;
    for (int i = 0; i < 48; ++i) {
        const std::string name = std::string(i % 3 == 0   ? "docs"
                                             : i % 3 == 1 ? "logs"
                                                          : "src") +
                                 "/f" + std::to_string(i) +
                                 (i % 4 == 0   ? ".md"
                                  : i % 4 == 1 ? ".log"
                                               : ".c");
        fs::create_directories((root / name).parent_path());
        bbtest::WriteFile(root / name, std::string(static_cast<std::size_t>(100 + 37 * i), 'a' + (i % 26)));
        relative.push_back(name);
    }
    std::sort(relative.begin(), relative.end());
    return relative;
}

bb::MeasureOptions Plan(bb::CompareRequest request) {
    bb::ApplyCompareRules(request);
    Quiet quiet;
    bool allOk = true;
    return bb::PlanCompare(request, quiet, allOk);
}

// Every file falls in exactly one of N shards, for every N.
TEST(Sample, ShardsSplitTheFilesDisjointly) {
    bbtest::TempDir dir;
    MakeTree(fs::path(dir / "tree"));
    bb::CompareRequest request;
    request.files = {dir / "tree", dir / "tree/docs/f0.md", dir / "extra.txt"};  // the second again
    bbtest::WriteFile(dir / "extra.txt", std::string("x"));
    std::vector<std::string> all = Plan(request).files;
    ASSERT_EQ(all.size(), 49u);
    std::sort(all.begin(), all.end());
    for (int n = 1; n <= 17; ++n) {
        std::multiset<std::string> seen;
        for (int k = 1; k <= n; ++k) {
            request.shard = {k, n};
            for (const std::string& file : Plan(request).files) seen.insert(file);
        }
        EXPECT_EQ(std::vector<std::string>(seen.begin(), seen.end()), all) << n;
        EXPECT_EQ(seen.size(), all.size()) << n;
    }
    // Over many paths every shard gets its share: 1000 each of 12000 paths, give or take 12%.
    for (const int n : {2, 5, 12}) {
        std::vector<int> count(static_cast<std::size_t>(n) + 1);
        for (int i = 0; i < 1000 * n; ++i) {
            const int shard = bb::ShardOf("logs/" + std::to_string(i % 31) + "/day" + std::to_string(i) + ".log", n);
            ASSERT_TRUE(shard >= 1 && shard <= n) << shard;
            ++count[static_cast<std::size_t>(shard)];
        }
        for (int k = 1; k <= n; ++k) EXPECT_NEAR(count[static_cast<std::size_t>(k)], 1000, 120) << k << "/" << n;
    }
}

// The same tree elsewhere, named by another path, gives the same sample, the same shard and the
// same strata.
TEST(Sample, AMovedTreeKeepsItsSample) {
    bbtest::TempDir dir;
    const std::vector<std::string> relative = MakeTree(fs::path(dir / "here/tree"));
    fs::create_directories(dir / "there/deeper");
    fs::copy(dir / "here/tree", dir / "there/deeper/copy", fs::copy_options::recursive);
    bb::CompareRequest request;
    request.sample = {0.3, 99, bb::StrataBy::TopFolder};
    request.shard = {2, 3};
    request.files = {dir / "here/tree/"};  // a trailing slash is the same folder
    const bb::MeasureOptions here = Plan(request);
    request.files = {dir / "there/deeper/copy"};
    const bb::MeasureOptions there = Plan(request);
    ASSERT_TRUE(here.sample && there.sample);
    EXPECT_EQ(here.sample->relative, there.sample->relative);
    EXPECT_EQ(here.sample->stratum, there.sample->stratum);
    EXPECT_EQ(here.sample->strata, there.sample->strata);
    EXPECT_FALSE(here.sample->relative.empty());
    // The sample is the shard's files whose path is sampled; the strata count all the shard's.
    std::vector<std::string> expected;
    std::int64_t shardFiles = 0;
    for (const std::string& path : relative) {
        if (bb::ShardOf(path, 3) != 2) continue;
        ++shardFiles;
        if (bb::InSample(request.sample, path, 0)) expected.push_back(path);
    }
    EXPECT_EQ(here.sample->relative, expected);
    ASSERT_EQ(there.files.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(there.files[i], dir / "there/deeper/copy/" + expected[i]);
    std::int64_t counted = 0;
    for (const bb::Stratum& s : here.sample->strata) counted += s.files;
    EXPECT_EQ(counted, shardFiles);
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(here.sample->strata[static_cast<std::size_t>(here.sample->stratum[i])].name,
                  bb::StratumOf(expected[i], bb::StrataBy::TopFolder));
}

// Which files a sample keeps: whole files by their path, files in blocks when one of their pieces
// is sampled, every file for lines (the lines are chosen as they are read). A file named on its
// own is sampled by its name.
TEST(Sample, TheSampleKeepsTheFilesOfItsUnits) {
    bbtest::TempDir dir;
    const std::vector<std::string> relative = MakeTree(fs::path(dir / "t"));
    struct Case {
        const char* name;
        bb::RecordUnit records;
        std::int64_t block;
    };
    for (const Case c : {Case{"whole", bb::RecordUnit::None, 0}, Case{"files", bb::RecordUnit::Files, 0},
                         Case{"blocks", bb::RecordUnit::None, 256}, Case{"lines", bb::RecordUnit::Lines, 0}}) {
        bb::CompareRequest request;
        request.files = {dir / "t"};
        request.sample = {0.25, 5};
        request.records = c.records;
        request.blockSizes = {c.block};
        const bb::MeasureOptions planned = Plan(request);
        std::vector<std::string> expected;
        for (std::size_t i = 0; i < relative.size(); ++i) {
            const std::int64_t bytes = static_cast<std::int64_t>(fs::file_size(dir / "t/" + relative[i]));
            bool taken = c.records == bb::RecordUnit::Lines;
            for (std::int64_t at = 0; at < (c.block > 0 ? bytes : 1); at += std::max<std::int64_t>(c.block, 1))
                taken = taken || bb::InSample(request.sample, relative[i], at);
            if (taken) expected.push_back(relative[i]);
        }
        ASSERT_TRUE(planned.sample) << c.name;
        EXPECT_EQ(planned.sample->relative, expected) << c.name;
        EXPECT_EQ(planned.files.size(), expected.size()) << c.name;
        EXPECT_LT(expected.size(), c.records == bb::RecordUnit::Lines ? 49u : 48u) << c.name;
        EXPECT_EQ(planned.sample->strata.size(), 3u) << c.name;  // .c, .log, .md
    }
    bb::CompareRequest request;
    request.files = {dir / "t/docs/f0.md"};
    request.sample = {1, 5};
    EXPECT_EQ(Plan(request).sample->relative, std::vector<std::string>{"f0.md"});
}

TEST(Sample, ChoicesASampleRefuses) {
    bbtest::TempDir dir;
    bbtest::WriteFile(dir / "one.txt", std::string("one"));
    struct Case {
        const char* name;
        std::vector<std::int64_t> blocks, batches;
        bb::RecordUnit records;
        bb::ShardSpec shard;
        const char* message;
    };
    const Case cases[] = {
        {"batch", {0}, {1, 8}, bb::RecordUnit::Lines, {}, "--batch cannot be given with it"},
        {"blocks", {4096, 65536}, {1}, bb::RecordUnit::None, {}, "--sample takes one block size"},
        {"shard", {0}, {1}, bb::RecordUnit::None, {4, 3}, "4/3"},
    };
    for (const Case& c : cases) {
        bb::CompareRequest request;
        request.files = {dir / "one.txt"};
        request.sample = {0.5, 1};
        request.blockSizes = c.blocks;
        request.batches = c.batches;
        request.records = c.records;
        request.shard = c.shard;
        try {
            bb::ApplyCompareRules(request);
            ADD_FAILURE() << c.name << ": accepted";
        } catch (const bb::ChoiceError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
}

// A sample that takes no file says so; a shard that holds no file is an empty run, not an error.
TEST(Sample, AnEmptySampleIsRefusedAndAnEmptyShardIsEmpty) {
    bbtest::TempDir dir;
    bbtest::WriteFile(dir / "one.txt", std::string("one"));
    bb::CompareRequest request;
    request.files = {dir / "one.txt"};
    request.sample = {1e-9, 1};
    try {
        Plan(request);
        ADD_FAILURE() << "an empty sample was accepted";
    } catch (const bb::Error& e) {
        EXPECT_STREQ(e.what(), "the sample of 1 file at 1e-07% took none; give a larger --sample");
    }
    request.sample = {};
    request.records = bb::RecordUnit::Lines;
    request.minSeconds = 0;
    request.codecs = {bb::ChooseCodec(bb::MemcpyCodec(), 0)};
    const int other = bb::ShardOf("one.txt", 2) == 1 ? 2 : 1;
    request.shard = {other, 2};
    Quiet quiet;
    bool allOk = true;
    bb::ApplyCompareRules(request);
    const bb::MeasureOptions planned = bb::PlanCompare(request, quiet, allOk);
    EXPECT_TRUE(planned.files.empty());
    const bb::CompareOutcome outcome = bb::MeasureCompare(request, planned, {}, quiet);
    EXPECT_TRUE(outcome.rows.empty());
    EXPECT_TRUE(outcome.allOk && allOk);
}

}  // namespace

namespace {

// Over a sample, the rows that stand for it carry the whole input's estimate: "all files" rows
// of whole files and of pieces, records rows of lines; a sample of every unit estimates the run's
// own ratio exactly.
TEST(Sample, CompareEstimatesTheWholeInput) {
    bbtest::TempDir dir;
    MakeTree(fs::path(dir / "t"));
    struct Case {
        bb::RecordUnit records;
        std::int64_t block;
        double rate;
    };
    for (const Case c : {Case{bb::RecordUnit::None, 0, 1}, Case{bb::RecordUnit::None, 0, 0.5},
                         Case{bb::RecordUnit::None, 256, 1}, Case{bb::RecordUnit::None, 256, 0.5},
                         Case{bb::RecordUnit::Lines, 0, 1}, Case{bb::RecordUnit::Lines, 0, 0.5}}) {
        const std::string name =
            std::to_string(c.block) + (c.records == bb::RecordUnit::Lines ? " lines " : " ") + std::to_string(c.rate);
        bb::CompareRequest request;
        request.files = {dir / "t"};
        request.sample = {c.rate, 4};
        request.records = c.records;
        request.blockSizes = {c.block};
        request.minSeconds = 0;
        ASSERT_TRUE(bb::ParseCodecList("zstd:1", bb::Catalogue(), true, request.codecs));
        bb::ApplyCompareRules(request);
        Quiet quiet;
        bool allOk = true;
        const bb::MeasureOptions planned = bb::PlanCompare(request, quiet, allOk);
        const bb::CompareOutcome outcome = bb::MeasureCompare(request, planned, {}, quiet);
        ASSERT_TRUE(outcome.allOk) << name;
        const auto whole = std::find_if(outcome.rows.begin(), outcome.rows.end(),
                                        [](const bb::CompareRow& r) { return r.allFiles || r.records > 0; });
        ASSERT_NE(whole, outcome.rows.end()) << name;
        for (const bb::CompareRow& row : outcome.rows)
            EXPECT_EQ(row.estimate.has_value(), &row == &*whole) << name << " " << row.file;
        ASSERT_TRUE(whole->estimate && whole->ratio) << name;
        if (c.rate == 1) {
            EXPECT_DOUBLE_EQ(whole->estimate->ratio, *whole->ratio) << name;
            EXPECT_EQ(whole->estimate->low, whole->estimate->high) << name;
        } else {
            EXPECT_LT(whole->estimate->low, whole->estimate->high) << name;
        }
    }
}

}  // namespace
