// Shards of one split joined into one run (report --merge), and the sample's part of the saved
// JSON they are joined from: runs built in the test as compare builds them, saved as it saves them.
#include <gtest/gtest.h>

#include <algorithm>

#include "cli/merge_support.h"
#include "core/error.h"
#include "report/merge.h"
#include "support/test_support.h"

namespace {

using namespace mergetest;

// The seed is beyond what a double holds exactly: it must come back as it was.
constexpr std::uint64_t kSeed = 18446744073709551557ull;

// The reference points into rows, so it is good only while the caller's vector lives unchanged.
// The first match is taken, as these runs hold one "all files" row per codec.
const bb::CompareRow& AllFiles(const std::vector<bb::CompareRow>& rows, const std::string& codec) {
    const auto at = std::find_if(rows.begin(), rows.end(),
                                 [&](const bb::CompareRow& r) { return r.allFiles && r.codec == codec; });
    EXPECT_NE(at, rows.end()) << codec;
    return *at;
}

// Both rows must have units or both lack them. That is settled first, so the comparisons below
// never follow a null pointer on one side only.
void ExpectSameUnits(const bb::CompareRow& a, const bb::CompareRow& b) {
    ASSERT_EQ(a.units != nullptr, b.units != nullptr) << a.file << " " << a.codec;
    if (!a.units) return;
    EXPECT_EQ(a.units->stratum, b.units->stratum);
    EXPECT_EQ(a.units->source, b.units->source);
    EXPECT_EQ(a.units->compressed, b.units->compressed);
}

TEST(SampleJson, ARunWithASampleAndAShardReadsBackAsItWasWritten) {
    // Of the 12 files the even ones are kept: 0, 2, 4, 6, 8 and 10. File 4 is not sampled, so it
    // counts in its stratum but has no rows, leaving 5 files x 2 codecs plus two "all files" rows.
    const Tree tree = MakeTree(12);
    std::vector<bb::Stratum> strata;
    const auto rows = RunRows(tree, [](std::size_t i) { return i % 2 == 0; }, strata, kSeed);
    // The shard is there only to be written and read: 3 of 8 does not describe the split that the
    // filter above makes.
    bb::RunSettings settings = Settings(0.05, kSeed, {3, 8});
    // Set to other than the Extension that Settings fills in, so the rule has to travel through
    // the JSON to come back equal.
    settings.sample.by = bb::StrataBy::TopFolder;
    // The stratum figures in the rows' units are positions in this list, so it is saved with them
    // and in the same order. Here that is the order first met: .bin, .txt, .log.
    settings.strata = strata;
    const std::string text = Saved(rows, Machine("Test CPU"), settings);
    const bb::CompareRun run = bb::ReadCompareRun(text, "shard.json");
    ASSERT_TRUE(run.settings);
    EXPECT_EQ(run.settings->sample, settings.sample);
    EXPECT_EQ(run.settings->shard, settings.shard);
    EXPECT_EQ(run.settings->strata, strata);
    // Fatal, as the loop below indexes both vectors by the same i.
    ASSERT_EQ(run.rows.size(), rows.size());
    int estimates = 0;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        ExpectSameUnits(run.rows[i], rows[i]);
        ASSERT_EQ(run.rows[i].estimate.has_value(), rows[i].estimate.has_value()) << i;
        if (!rows[i].estimate) continue;
        ++estimates;
        // Exact equality on doubles: the JSON must carry enough digits for each to come back as
        // the same value.
        EXPECT_EQ(run.rows[i].estimate->ratio, rows[i].estimate->ratio);
        EXPECT_EQ(run.rows[i].estimate->low, rows[i].estimate->low);
        EXPECT_EQ(run.rows[i].estimate->high, rows[i].estimate->high);
    }
    // Counted so that the loop cannot pass by finding no estimate to compare.
    EXPECT_EQ(estimates, 2);  // the two "all files" rows
    // Written again, the run is the same text: nothing is lost or changed on the way.
    EXPECT_EQ(Saved(run.rows, run.machine, *run.settings), text);
}

// A saved run with one thing changed, and what the reader must say of it.
struct BadSample {
    // Names the case in failure messages.
    const char* what;
    // Must stand in the saved text exactly, spacing included.
    const char* from;
    const char* to;
    // A part of the error expected, not the whole of it.
    const char* message;
    bool last = false;  // the change made at the last place from stands (an "all files" row)
};

TEST(SampleJson, WhatIsNotASampleIsRefusedNamingTheFileAndTheField) {
    // Three files give one of each kind, all sampled, so the strata are .bin, .log and .txt in
    // that order and row 1 has stratum [0].
    const Tree tree = MakeTree(3);
    std::vector<bb::Stratum> strata;
    const auto rows = RunRows(tree, [](std::size_t) { return true; }, strata, 1);
    // The rate 0.5, seed 1 and shard 2/4 are the very figures the cases below search for; change
    // one here and its cases must change too.
    bb::RunSettings settings = Settings(0.5, 1, {2, 4});
    settings.strata = strata;
    const std::string text = Saved(rows, Machine("Test CPU"), settings);
    // Each case edits the text, not the structures, so it can hold what the writer would not
    // produce. Putting "1, " at the head of row 1's "source" makes it [1, 1000], two figures
    // against one stratum; a "-" before its compressed size makes 950 into -950.
    const BadSample cases[] = {
        {"a rate of 0", "\"rate\": 0.5", "\"rate\": 0", "\"run\": \"sample\": \"rate\" is 0, not a share"},
        {"a rate above 1", "\"rate\": 0.5", "\"rate\": 1.5", "\"rate\" is 1.5, not a share"},
        {"a negative seed", "\"seed\": 1", "\"seed\": -1", "\"seed\" is not a whole number"},
        {"another strata rule", "\"extension\"", "\"suffix\"", "\"strata_by\" is \"suffix\", not"},
        {"no strata", ", \"strata\": [", ", \"other\": [", "\"sample\": \"strata\" is missing"},
        {"a stratum twice", "\"name\": \".log\"", "\"name\": \".bin\"", "stratum 2: \"name\" is \".bin\", the name of"},
        {"k above n", "\"k\": 2", "\"k\": 5", "\"run\": \"shard\": \"k\" is 5, beyond \"n\" 4"},
        {"k of 0", "\"k\": 2", "\"k\": 0", "\"shard\": \"k\" is not a whole number from 1"},
        {"lists of other lengths", "\"source\": [", "\"source\": [1, ",
         "row 1: \"units\": \"source\" has 2 figures, \"stratum\" 1"},
        {"a stratum beyond the strata", "\"stratum\": [0]", "\"stratum\": [7]",
         "row 1: \"units\": \"stratum\": figure 1 is 7, but the run has 3 strata"},
        {"a negative size", "\"compressed\": [", "\"compressed\": [-",
         "row 1: \"units\": \"compressed\": figure 1 is not a whole number"},
        {"a fraction of a byte", "\"source\": [", "\"source\": [0.5, ", "\"source\": figure 1 is not a whole"},
        {"units without a sample", "\"sample\": {", "\"other\": {", "\"units\" are of a sample, but the run has no"},
        {"a unit list twice", "\"compressed\": [", "\"stratum\": [0], \"compressed\": [",
         "\"units\": \"stratum\" is given twice"},
        {"an estimate without its units", "\"units\": {", "\"other\": {", "\"estimate\" is given without", true},
    };
    for (const BadSample& c : cases) {
        std::string bad = text;
        // The first place is in the run's settings or in row 1. The last "units" belongs to an
        // "all files" row, which carries an estimate that the single files' rows do not.
        const std::size_t at = c.last ? bad.rfind(c.from) : bad.find(c.from);
        // Without this, a change in how the writer spells a field would leave a case with nothing
        // altered.
        ASSERT_NE(at, std::string::npos) << c.what;
        bad.replace(at, std::string(c.from).size(), c.to);
        try {
            bb::ReadCompareRun(bad, "s.json");
            // Reached only when the reader threw nothing. It is not fatal, so the remaining cases
            // still run.
            ADD_FAILURE() << c.what << ": read";
        } catch (const bb::Error& e) {
            // The name given to the reader has to lead to the file at fault, whichever field is
            // wrong.
            EXPECT_NE(std::string(e.what()).find(std::string("s.json: ")), std::string::npos) << c.what;
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << c.what << ": " << e.what();
        }
    }
}

// The tree split into n shards (file i in shard i % n + 1), each saved as compare --shard saves it.
std::vector<std::string> SaveShards(const bbtest::TempDir& dir, const Tree& tree, int n, std::uint64_t seed,
                                    const std::vector<std::string>& cpus = {"Test CPU"}) {
    // Filled in shard order: paths[k - 1] is the file of shard k, which the tests rely on when
    // they change one shard.
    std::vector<std::string> paths;
    for (int k = 1; k <= n; ++k) {
        // New for each shard, so a shard lists only the strata it met, in the order it met them.
        // With n = 3, file i and kind i % 3 coincide: each shard has a single stratum at index 0,
        // and that index means .bin, .log or .txt depending on the shard. The merge cannot take
        // the indices as they are.
        std::vector<bb::Stratum> strata;
        const auto rows = RunRows(
            tree, [&](std::size_t i) { return static_cast<int>(i % static_cast<std::size_t>(n)) == k - 1; }, strata,
            seed);
        // MakeTree samples four files of every five, hence the rate of 0.8.
        bb::RunSettings settings = Settings(0.8, seed, {k, n});
        settings.strata = strata;
        paths.push_back(dir / ("shard" + std::to_string(k) + ".json"));
        // The processor models are dealt in turn: two models over three shards give A, B, A.
        Save(paths.back(), Saved(rows, Machine(cpus[static_cast<std::size_t>(k - 1) % cpus.size()]), settings));
    }
    return paths;
}

TEST(MergeShards, TheMergedTotalsAndEstimateAreThoseOfOneRunOverAllTheFiles) {
    const Tree tree = MakeTree(23);
    std::vector<bb::Stratum> strata;
    // The run to compare with. Its seed must be the one given to SaveShards below, or the
    // intervals would differ for that reason alone.
    const auto one = RunRows(tree, [](std::size_t) { return true; }, strata, 5);
    // One shard is a split too, and with 3 no stratum is shared between shards.
    for (const int n : {1, 2, 3, 7}) {
        bbtest::TempDir dir;
        auto paths = SaveShards(dir, tree, n, 5);
        std::reverse(paths.begin(), paths.end());  // any order
        std::vector<std::string> notes;
        const bb::CompareRun merged = bb::MergeShardFiles(paths, notes);
        EXPECT_TRUE(notes.empty()) << n;
        ASSERT_TRUE(merged.settings) << n;
        // Once joined, the run is no longer a part of a split.
        EXPECT_FALSE(merged.settings->shard.On()) << n;
        // Order counts here as well: the paths come last shard first, yet the strata must stand as
        // in the single run.
        EXPECT_EQ(merged.settings->strata, strata) << n;
        EXPECT_TRUE(merged.hasMachine) << n;
        for (const char* codec : kCodecs) {
            const bb::CompareRow& a = AllFiles(merged.rows, codec);
            const bb::CompareRow& b = AllFiles(one, codec);
            EXPECT_EQ(a.sourceBytes, b.sourceBytes) << n << codec;
            EXPECT_EQ(a.compressedBytes, b.compressedBytes) << n << codec;
            // Fatal, as both estimates are dereferenced below.
            ASSERT_TRUE(a.estimate && b.estimate) << n << codec;
            // The units are put in one order before the bootstrap: the same interval.
            EXPECT_EQ(a.estimate->ratio, b.estimate->ratio) << n << codec;
            EXPECT_EQ(a.estimate->low, b.estimate->low) << n << codec;
            EXPECT_EQ(a.estimate->high, b.estimate->high) << n << codec;
            EXPECT_EQ(a.estimate->wholeBytes, b.estimate->wholeBytes) << n << codec;
            ASSERT_TRUE(a.compressMBps) << "one processor model: speeds pooled";
            // Speeds are held to one part in a million, while the estimates above must agree
            // exactly.
            EXPECT_NEAR(*a.compressMBps, *b.compressMBps, 1e-6 * *b.compressMBps) << n << codec;
        }
        // Every file's rows, each once, with the sizes they were measured at.
        std::vector<std::string> files, oneFiles;
        // File, codec and size make one key. In a sorted list, unlike a set, a row given twice
        // shows as well as one lost: 19 sampled files x 2 codecs make 38 keys.
        for (const bb::CompareRow& r : merged.rows)
            if (!r.allFiles) files.push_back(r.file + r.codec + std::to_string(*r.compressedBytes));
        for (const bb::CompareRow& r : one)
            if (!r.allFiles) oneFiles.push_back(r.file + r.codec + std::to_string(*r.compressedBytes));
        std::sort(files.begin(), files.end());
        std::sort(oneFiles.begin(), oneFiles.end());
        EXPECT_EQ(files, oneFiles) << n;
    }
}

TEST(MergeShards, SpeedsOfJoinedRowsAreNotPooledAcrossProcessorModels) {
    const Tree tree = MakeTree(9);
    bbtest::TempDir dir;
    // Three shards on two models: 1 and 3 on Model A, 2 on Model B.
    const auto paths = SaveShards(dir, tree, 3, 2, {"Model A", "Model B"});
    std::vector<std::string> notes;
    const bb::CompareRun merged = bb::MergeShardFiles(paths, notes);
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0], "speeds not pooled: the shards ran on 2 processor models (Model A; Model B)");
    // No one machine describes the merged run, which is why it is written below with a null
    // machine.
    EXPECT_FALSE(merged.hasMachine);
    for (const bb::CompareRow& row : merged.rows) {
        EXPECT_TRUE(row.ratio) << row.file << row.codec;
        // A single file was measured on one machine and keeps its speeds; an "all files" row would
        // mix the models, so it has none. Ratios do not depend on the processor and stay on every
        // row.
        EXPECT_EQ(row.compressMBps.has_value(), !row.allFiles) << row.file << row.codec;
        EXPECT_EQ(row.decompress.has_value(), !row.allFiles) << row.file << row.codec;
    }
    // Written and read back, the merged run is a run like any other.
    std::ostringstream out;
    bb::WriteCompareRows(merged.rows, bb::CompareFormat::Json, out, nullptr, &*merged.settings);
    EXPECT_EQ(bb::ReadCompareRun(out.str(), "merged.json").rows.size(), merged.rows.size());
}

TEST(MergeShards, RecordsRowsAreJoinedByCodecWithTheirBytesAndRecordsSummed) {
    bbtest::TempDir dir;
    std::vector<std::string> paths;
    std::int64_t source = 0, compressed = 0, records = 0;
    for (int k = 1; k <= 3; ++k) {
        bb::CompareRow row;
        row.file = "logs";
        row.codec = "zstd:3";
        row.level = 3;
        // Over k = 1 to 3 the records add up to 600, the source bytes to 42033 and the compressed
        // bytes to 12009.
        row.records = 100 * k;
        row.sourceBytes = 7000 * k + 11;
        row.compressedBytes = 2000 * k + 3;
        row.verified = true;
        row.compress = Rounds(1e-3);
        row.decompress = Rounds(1e-4);
        auto units = std::make_shared<bb::UnitSizes>();
        // Two units in the one stratum, whose sizes below add up to the row's own totals: 7000 * k
        // + 11 and 2000 * k + 3.
        units->stratum = {0, 0};
        units->source = {7000 * k, 11};
        units->compressed = {2000 * k, 3};
        row.units = units;
        source += row.sourceBytes, compressed += *row.compressedBytes, records += row.records;
        bb::RunSettings settings = Settings(0.1, 9, {k, 3});
        // The stratum is larger than what was sampled from it: 1 + 2 + 3 = 6 files and 9000 * 6 =
        // 54000 bytes over the three shards.
        settings.strata = {{".log", k, 9000 * k}};
        paths.push_back(dir / ("r" + std::to_string(k) + ".json"));
        Save(paths.back(), Saved({row}, Machine("Test CPU"), settings));
    }
    std::vector<std::string> notes;
    const bb::CompareRun merged = bb::MergeShardFiles(paths, notes);
    // The shards' rows share file and codec, so they become one row instead of three.
    ASSERT_EQ(merged.rows.size(), 1u);
    const bb::CompareRow& row = merged.rows[0];
    EXPECT_EQ(row.sourceBytes, source);
    EXPECT_EQ(row.compressedBytes, compressed);
    EXPECT_EQ(row.records, records);
    ASSERT_TRUE(row.units);
    // Two units from each of three shards, kept apart and not summed, as the estimate is made from
    // them.
    EXPECT_EQ(row.units->Size(), 6u);
    EXPECT_EQ(merged.settings->strata, (std::vector<bb::Stratum>{{".log", 6, 54000}}));
    ASSERT_TRUE(row.estimate);
    // The size of the whole strata, not the 42033 bytes measured.
    EXPECT_EQ(row.estimate->wholeBytes, 54000);
    ASSERT_TRUE(row.compress);
    // The joined row stands for the work of all three shards, so their times add: three equal
    // medians make three times one.
    EXPECT_NEAR(row.compress->median, 3 * Rounds(1e-3).median, 1e-12);
}

// Shards that do not make one run, and what the merge must say of them.
struct BadMerge {
    const char* what;
    // May overwrite a shard's file, alter the list of paths, or both; it gets the paths in shard
    // order.
    std::function<void(const bbtest::TempDir&, std::vector<std::string>&)> change;
    std::vector<std::string> messages;  // {k} stands for the file of shard k
};

TEST(MergeShards, ShardsThatDoNotMakeOneRunAreRefusedNamingTheFiles) {
    const Tree tree = MakeTree(8);
    // Saves shard k again at its path with one thing altered. The files are always those of a
    // split in 4, whatever n is, so "another split" differs only in the n written down.
    const auto rewrite = [&](const std::string& path, int k, int n, const std::function<void(bb::RunSettings&)>& set,
                             const char* codec = nullptr) {
        std::vector<bb::Stratum> strata;
        auto rows = RunRows(tree, [&](std::size_t i) { return static_cast<int>(i % 4) == k - 1; }, strata, 5);
        // Renames the second codec, lz4:1, on all its rows, "all files" included, so the shard has
        // no trace of the old one.
        if (codec != nullptr)
            for (bb::CompareRow& r : rows)
                if (r.codec == kCodecs[1]) r.codec = codec;
        bb::RunSettings settings = Settings(0.8, 5, {k, n});
        settings.strata = strata;
        set(settings);
        Save(path, Saved(rows, Machine("Test CPU"), settings));
    };
    // p[2] is shard 3, and so on. Leaving only p[0] and p[2] keeps shards 1 and 3, so the message
    // must list 2 and 4 as absent.
    const BadMerge cases[] = {
        {"other --time", [&](auto&, auto& p) { rewrite(p[2], 3, 4, [](auto& s) { s.minSeconds = 2; }); },
         {"{1} and {3} were measured with different settings: --time 1 and 2"}},
        {"another seed", [&](auto&, auto& p) { rewrite(p[1], 2, 4, [](auto& s) { s.sample.seed = 6; }); },
         {"{1} and {2} were measured with different settings: --seed 5 and 6"}},
        {"another codec", [&](auto&, auto& p) { rewrite(p[3], 4, 4, [](auto&) {}, "lz4:2"); },
         {"{1} and {4} were measured with different codecs: lz4:1 only in {1}; lz4:2 only in {4}"}},
        {"another split", [&](auto&, auto& p) { rewrite(p[1], 2, 5, [](auto&) {}); },
         {"{1} and {2} are shards of different splits: --shard 1/4 and --shard 2/5"}},
        {"a shard twice", [&](auto&, auto& p) { p[2] = p[1]; }, {"--shard 2/4 given twice: {2} and {2}"}},
        {"shards missing", [&](auto&, auto& p) { p = {p[0], p[2]}; },
         {"2 of 4 shards are missing: --shard 2/4 absent, --shard 4/4 absent"}},
        {"no shard", [&](auto&, auto& p) { rewrite(p[3], 4, 4, [](auto& s) { s.shard = {}; }); },
         {"{4} is no shard: its run has no \"shard\""}},
    };
    for (const BadMerge& c : cases) {
        // New for each case, since a case may overwrite the files.
        bbtest::TempDir dir;
        // The same 4 shards and seed 5 that rewrite uses, so a rewritten shard differs from these
        // only in what its case sets.
        std::vector<std::string> paths = SaveShards(dir, tree, 4, 5);
        // Copied before the change, so {k} still means shard k's file when the case has dropped or
        // replaced paths.
        const std::vector<std::string> named = paths;
        c.change(dir, paths);
        std::vector<std::string> notes;
        try {
            bb::MergeShardFiles(paths, notes);
            ADD_FAILURE() << c.what << ": merged";
        } catch (const bb::Error& e) {
            // A copy, as the paths are put into it in place.
            for (std::string message : c.messages) {
                // Each mark is searched for until none is left, because a message may name one
                // shard twice, as "another codec" does. A mark is three characters, which holds
                // for k up to 9.
                for (std::size_t k = 1; k <= named.size(); ++k)
                    for (std::size_t at; (at = message.find("{" + std::to_string(k) + "}")) != std::string::npos;)
                        message.replace(at, 3, named[k - 1]);
                EXPECT_NE(std::string(e.what()).find(message), std::string::npos) << c.what << ": " << e.what();
            }
        }
    }
}

TEST(MergeShards, ReportMergeWritesOneRunThatReadsBack) {
    const Tree tree = MakeTree(10);
    bbtest::TempDir dir;
    const auto paths = SaveShards(dir, tree, 3, 4, {"Model A", "Model B"});
    std::string args;
    // The command goes through a shell, so each path is quoted.
    for (const std::string& p : paths) args += " " + bbtest::ShellQuote(p);
    const auto merged = bbtest::RunCommand(std::string(BLOCKBENCH_CLI) + " report --merge --format json" + args);
    ASSERT_EQ(merged.status, 0) << merged.err;
    // The note goes to standard error, leaving standard output as JSON alone, which is read back
    // next.
    EXPECT_NE(merged.err.find("note: speeds not pooled: the shards ran on 2 processor models"), std::string::npos);
    const bb::CompareRun run = bb::ReadCompareRun(merged.out, "merged");
    // Files 4 and 9 of the 10 are not sampled, which leaves 8 files with a row for each of two
    // codecs: 18 rows in all.
    EXPECT_EQ(run.rows.size(), 2u * 8 + 2);  // the sampled files' rows and two "all files" rows
    // --vary compares runs while --merge makes one, so the two together are refused with exit
    // status 2.
    const auto mixed = bbtest::RunCommand(std::string(BLOCKBENCH_CLI) + " report --merge --vary threads" + args);
    EXPECT_EQ(mixed.status, 2);
    EXPECT_NE(mixed.err.find("--merge makes one run"), std::string::npos) << mixed.err;
}

}  // namespace
