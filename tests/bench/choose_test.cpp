// Choosing a codec from rows made here: the constraints and how far a setting misses them, the
// winner among settings that cannot be told apart, the end-to-end and cost figures worked out by
// hand, the rows not weighed, and where small pieces start to pay.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bench/choose.h"
#include "bench/row_match.h"
#include "bench/statistics.h"

namespace {

// A step of `seconds` per iteration with an interval of +- share (0: none, as a run saved
// without its rounds).
bb::Timing Timed(double seconds, double share = 0) {
    bb::Timing t;
    t.median = t.wallMedian = t.fastest = seconds;
    if (share > 0) t.interval = bb::Interval{seconds * (1 - share), seconds * (1 + share)};
    t.iterations = 100;
    return t;
}

// A row of 1 MB compressed to `compressed` bytes at the given speeds (MB/s), each step's time
// with an interval of +- share.
bb::CompareRow Row(const std::string& codec, std::int64_t compressed, double compressMBps, double decompressMBps,
                   double share = 0.02) {
    bb::CompareRow row;
    row.file = std::string(1, 'f');
    row.codec = codec;
    row.sourceBytes = 1000000;
    row.compressedBytes = compressed;
    row.ratio = static_cast<double>(compressed) / 1e6;
    row.compress = Timed(1 / compressMBps, share);
    row.decompress = Timed(1 / decompressMBps, share);
    row.compressMBps = compressMBps;
    row.decompressMBps = decompressMBps;
    row.verified = true;
    bb::CodecSetting(codec, row.level);
    return row;
}

// Criteria as set by a function (designated initializers would leave members uninitialised by
// name, which the warnings refuse).
template <class Set>
bb::ChooseCriteria Criteria(Set set) {
    bb::ChooseCriteria c;
    set(c);
    return c;
}

std::vector<std::string> Names(const std::vector<bb::Candidate>& candidates) {
    std::vector<std::string> names;
    for (const bb::Candidate& c : candidates) names.push_back(c.name);
    return names;
}

TEST(Choose, CriteriaAreGivenWhenAnythingBeyondTheDefaultsIsAsked) {
    EXPECT_FALSE(bb::ChooseCriteria{}.Given());
    const auto with = [](auto set) { return Criteria(set).Given(); };
    EXPECT_TRUE(with([](bb::ChooseCriteria& c) { c.minCompressMBps = 1; }));
    EXPECT_TRUE(with([](bb::ChooseCriteria& c) { c.minDecompressMBps = 1; }));
    EXPECT_TRUE(with([](bb::ChooseCriteria& c) { c.maxHeapBytes = 1; }));
    EXPECT_TRUE(with([](bb::ChooseCriteria& c) { c.maxRatio = 1; }));
    EXPECT_TRUE(with([](bb::ChooseCriteria& c) { c.objective = bb::Objective::Decompress; }));
    EXPECT_FALSE(with([](bb::ChooseCriteria& c) { c.linkMbps = 100; }));  // the end-to-end column only
    EXPECT_TRUE(with([](bb::ChooseCriteria& c) {
        c.linkMbps = 100;
        c.objective = bb::Objective::Link;
    }));
    EXPECT_TRUE(with([](bb::ChooseCriteria& c) { c.cost = bb::CostModel{}; }));
}

// 1 MB: compress 0.01 s (0.009-0.012), 250 kB over 100 Mbit/s 0.02 s exact, decompress 0.005 s
// without an interval: 0.035 s, from 0.034 to 0.037.
TEST(Choose, EndToEndSumsTheStepsAndTheirIntervals) {
    bb::CompareRow row = Row("zstd:3", 250000, 100, 200, 0);
    row.compress->interval = bb::Interval{0.009, 0.012};
    row.compress->fastest = 0.001;  // not the headline: unused
    const auto e = bb::EndToEndOf(row, 100);
    ASSERT_TRUE(e.has_value());
    EXPECT_DOUBLE_EQ(e->compress.value, 0.01);
    EXPECT_FALSE(e->compress.exact);
    EXPECT_DOUBLE_EQ(e->transfer.value, 0.02);
    EXPECT_TRUE(e->transfer.exact);
    EXPECT_TRUE(e->decompress.exact);
    EXPECT_DOUBLE_EQ(e->decompress.low, 0.005);
    EXPECT_DOUBLE_EQ(e->total.value, 0.035);
    EXPECT_DOUBLE_EQ(e->total.low, 0.034);
    EXPECT_DOUBLE_EQ(e->total.high, 0.037);
    EXPECT_FALSE(e->total.exact);
    EXPECT_DOUBLE_EQ(*bb::EndToEndSeconds(row, 100), 0.035);
    EXPECT_DOUBLE_EQ(bb::RawTransferSeconds(1000000, 100), 0.08);

    EXPECT_FALSE(bb::EndToEndOf(row, 0).has_value());
    bb::CompareRow partial = row;
    partial.decompress.reset();
    EXPECT_FALSE(bb::EndToEndOf(partial, 100).has_value());
    partial = row;
    partial.compressedBytes.reset();
    EXPECT_FALSE(bb::EndToEndOf(partial, 100).has_value());
}

// 10^12 source bytes at ratio 0.25 store 250 GB. Two threads on 1 MB in 256K blocks (4 pieces):
// both busy. Compress: CPU 0.009 s per thread per MB -> 0.009 x 2 x 10^6 = 18000 s, its interval
// by the headline's 0.008/0.01 and 0.0125/0.01: 14400 to 22500 s. Decompress saved no CPU time:
// its wall 0.002 s -> 4000 s, exact.
// storage 250 x 0.02 x 12 = 60; cpu (18000 + 3 x 4000) / 3600 x 0.05 = 0.41667 (0.36667 to
// 0.47917); transfer 250 x 0.09 x (1 + 3) = 90; total 150.41667 (150.36667 to 150.47917).
TEST(Choose, CostIsWorkedOutTermByTerm) {
    bb::CompareRow row = Row("zstd:3", 250000, 100, 500, 0);
    row.threads = 2;
    row.blockSize = 262144;
    row.compress->cpuMedian = 0.009;
    row.compress->interval = bb::Interval{0.008, 0.0125};
    const bb::CostModel model{0.02, 12, 0.05, 0.09, 3};
    const auto cost = bb::CostOf(row, model);
    ASSERT_TRUE(cost.has_value());
    EXPECT_DOUBLE_EQ(cost->storedGb, 250);
    EXPECT_DOUBLE_EQ(cost->compressCpuSeconds.value, 18000);
    EXPECT_DOUBLE_EQ(cost->compressCpuSeconds.low, 14400);
    EXPECT_DOUBLE_EQ(cost->compressCpuSeconds.high, 22500);
    EXPECT_DOUBLE_EQ(cost->decompressCpuSeconds.value, 4000);
    EXPECT_TRUE(cost->decompressCpuSeconds.exact);
    EXPECT_DOUBLE_EQ(cost->storage.value, 60);
    EXPECT_NEAR(cost->cpu.value, 30000.0 / 3600 * 0.05, 1e-12);
    EXPECT_NEAR(cost->cpu.low, 26400.0 / 3600 * 0.05, 1e-12);
    EXPECT_NEAR(cost->cpu.high, 34500.0 / 3600 * 0.05, 1e-12);
    EXPECT_DOUBLE_EQ(cost->transfer.value, 90);
    EXPECT_NEAR(cost->total.value, 150.41666666666667, 1e-9);
    EXPECT_NEAR(cost->total.low, 150.36666666666667, 1e-9);
    EXPECT_NEAR(cost->total.high, 150.47916666666667, 1e-9);
    EXPECT_FALSE(cost->total.exact);

    bb::CompareRow failed = row;
    failed.decompress.reset();
    EXPECT_FALSE(bb::CostOf(failed, model).has_value());
}

// Only the threads that had a piece to work on count: CPU time is per measuring thread.
TEST(Choose, CpuSecondsCountTheThreadsThatHadAPiece) {
    const struct {
        unsigned threads;
        std::int64_t blockSize, records, batch;
        double busy;
    } cases[] = {
        {1, 0, 0, 1, 1},        // one thread
        {4, 0, 0, 1, 1},        // the whole file: one piece, one thread busy
        {4, 262144, 0, 1, 4},   // 4 blocks of 256K
        {8, 262144, 0, 1, 4},   // more threads than blocks
        {8, 0, 100, 16, 7},     // 100 records 16 at a time: 7 batches
        {8, 0, 100, 1, 8},      // each record on its own: every thread
        {2, 2000000, 0, 1, 1},  // a block larger than the file
    };
    for (const auto& c : cases) {
        bb::CompareRow row = Row("zstd:3", 250000, 100, 500, 0);
        row.threads = c.threads;
        row.blockSize = c.blockSize;
        row.records = c.records;
        row.batch = c.batch;
        row.compress->cpuMedian = 0.01;
        const auto cost = bb::CostOf(row, bb::CostModel{});
        ASSERT_TRUE(cost.has_value());
        EXPECT_DOUBLE_EQ(cost->compressCpuSeconds.value, 0.01 * c.busy * 1e6)
            << c.threads << " threads, block " << c.blockSize << ", " << c.records << " records by " << c.batch;
    }
}

// Each constraint missed alone: by how far in percent of the limit, and whether the limit lies
// within the figure's interval.
TEST(Choose, AMissSaysHowFarBeyondTheLimit) {
    const auto heap = [](bb::CompareRow row) {
        row.compressHeap = 3 << 19;  // 1.5 MiB
        row.decompressHeap = 1 << 10;
        return row;
    };
    const struct {
        const char* why;
        bb::ChooseCriteria criteria;
        bb::CompareRow row;
        bb::Miss::What what;
        double value, percent;
        bool nearLimit;
    } cases[] = {
        {"compress, exact", Criteria([](bb::ChooseCriteria& c) { c.minCompressMBps = 100; }),
         Row("a", 500000, 80, 500, 0), bb::Miss::What::Compress, 80, 20, false},
        // 1/95 s +- 10%: the speed reaches 95 / 0.9 = 105.6 MB/s at its interval's top.
        {"compress, near", Criteria([](bb::ChooseCriteria& c) { c.minCompressMBps = 100; }),
         Row("a", 500000, 95, 500, 0.1), bb::Miss::What::Compress, 95, 5, true},
        {"decompress", Criteria([](bb::ChooseCriteria& c) { c.minDecompressMBps = 1000; }),
         Row("a", 500000, 80, 500, 0.1), bb::Miss::What::Decompress, 500, 50, false},
        {"heap", Criteria([](bb::ChooseCriteria& c) { c.maxHeapBytes = 1 << 20; }), heap(Row("a", 500000, 80, 500)),
         bb::Miss::What::Heap, 3 << 19, 50, false},
        {"ratio", Criteria([](bb::ChooseCriteria& c) { c.maxRatio = 0.4; }), Row("a", 500000, 80, 500),
         bb::Miss::What::Ratio, 0.5, 25, false},
    };
    for (const auto& c : cases) {
        const bb::Choice choice = bb::Choose({c.row}, c.criteria);
        ASSERT_EQ(choice.failed.size(), 1u) << c.why;
        EXPECT_TRUE(choice.feasible.empty()) << c.why;
        ASSERT_EQ(choice.failed[0].misses.size(), 1u) << c.why;
        const bb::Miss& miss = choice.failed[0].misses[0];
        EXPECT_EQ(miss.what, c.what) << c.why;
        EXPECT_DOUBLE_EQ(miss.value, c.value) << c.why;
        EXPECT_NEAR(miss.percent, c.percent, 1e-9) << c.why;
        EXPECT_EQ(miss.nearLimit, c.nearLimit) << c.why;
    }
    // Met exactly, and a row without heap figures (a run saved without them): no miss.
    const bb::ChooseCriteria all = Criteria([](bb::ChooseCriteria& c) {
        c.minCompressMBps = 80;
        c.minDecompressMBps = 500;
        c.maxHeapBytes = 1;
        c.maxRatio = 0.5;
    });
    const bb::Choice met = bb::Choose({Row("a", 500000, 80, 500)}, all);
    ASSERT_EQ(met.feasible.size(), 1u);
    EXPECT_TRUE(met.feasible[0].misses.empty());
    EXPECT_FALSE(met.feasible[0].peakHeap.has_value());
}

TEST(Choose, NothingFeasibleNamesTheNearestFirst) {
    bb::ChooseCriteria criteria;
    criteria.minDecompressMBps = 1000;
    criteria.maxRatio = 0.5;
    const std::vector<bb::CompareRow> rows{
        Row("far", 400000, 100, 500),   // decompress 50% short
        Row("near", 400000, 100, 900),  // 10% short
        Row("both", 600000, 100, 800),  // ratio 20% over, decompress 20% short: its worst is 20%
    };
    const bb::Choice choice = bb::Choose(rows, criteria);
    EXPECT_EQ(choice.Winner(), nullptr);
    EXPECT_EQ(Names(choice.failed), (std::vector<std::string>{"near", "both", "far"}));
    EXPECT_EQ(choice.failed[1].misses.size(), 2u);
}

// The best by the objective and a setting that cannot be told apart from it: the simpler is
// chosen, and the choice says so.
TEST(Choose, TiesGoToTheSimplerSetting) {
    const auto with = [](bb::CompareRow row, auto set) {
        set(row);
        return row;
    };
    const auto dict = [](bb::CompareRow& r) { r.dictBytes = 16384; };
    const auto twoThreads = [](bb::CompareRow& r) { r.threads = 2; };
    const struct {
        const char* why;
        bb::Objective objective;
        bb::CompareRow best, other;
        bool tied;
        std::size_t winner;
        bool simplerOfTied;
    } cases[] = {
        {"the lower level", bb::Objective::Decompress, Row("zstd:3", 300000, 100, 1000, 0.05),
         Row("zstd:1", 300000, 100, 980, 0.05), true, 1, true},
        {"no dictionary", bb::Objective::Decompress, with(Row("zstd:3 +16K dict", 300000, 100, 1000, 0.05), dict),
         Row("zstd:3", 350000, 100, 990, 0.05), true, 1, true},
        {"no filter", bb::Objective::Compress, Row("zstd:3 +shuffle:4", 300000, 210, 1000, 0.05),
         Row("zstd:3", 300000, 200, 1000, 0.05), true, 1, true},
        {"one thread", bb::Objective::Compress, with(Row("zstd:3", 300000, 210, 1000, 0.05), twoThreads),
         Row("zstd:3", 300000, 200, 1000, 0.05), true, 1, true},
        // Read as a filter, the dictionary would leave both filtered and the lower level would win.
        {"a dictionary is no filter", bb::Objective::Compress,
         with(Row("zstd:3 +16K dict", 300000, 210, 1000, 0.05), dict),
         with(Row("zstd:1 +shuffle:4 +16K dict", 300000, 200, 1000, 0.05), dict), true, 0, false},
        {"a batch is no filter", bb::Objective::Compress, Row("zstd:3 +batch 16", 300000, 210, 1000, 0.05),
         Row("zstd:1 +shuffle:4 +batch 16", 300000, 200, 1000, 0.05), true, 0, false},
        {"clearly apart", bb::Objective::Decompress, Row("zstd:3", 300000, 100, 1000, 0.01),
         Row("zstd:1", 300000, 100, 900, 0.01), false, 0, false},
        {"exact figures apart", bb::Objective::Decompress, Row("zstd:3", 300000, 100, 1000, 0),
         Row("zstd:1", 300000, 100, 999, 0), false, 0, false},
        {"exact figures equal", bb::Objective::Decompress, Row("zstd:3", 300000, 100, 1000, 0),
         Row("zstd:1", 300000, 100, 1000, 0), true, 1, false},
        // Equal sizes: the same value, so the simpler wins without giving anything up.
        {"equal sizes", bb::Objective::Size, Row("zstd:3", 300000, 100, 1000), Row("zstd:1", 300000, 100, 900), true, 1,
         false},
        {"one byte apart", bb::Objective::Size, Row("zstd:3", 300000, 100, 1000), Row("zstd:1", 300001, 100, 1000),
         false, 0, false},
        // 35.0 ms (34.45 to 35.55) against 35.4 ms (34.85 to 35.95) end to end.
        {"end to end", bb::Objective::Link, Row("zstd:3", 300000, 100, 1000, 0.05),
         Row("zstd:1", 305000, 100, 1000, 0.05), true, 1, true},
        {"end to end apart", bb::Objective::Link, Row("zstd:3", 300000, 100, 1000, 0.01),
         Row("zstd:1", 400000, 100, 1000, 0.01), false, 0, false},
    };
    for (const auto& c : cases) {
        bb::ChooseCriteria criteria;
        criteria.objective = c.objective;
        criteria.linkMbps = 100;
        const bb::Choice choice = bb::Choose({c.best, c.other}, criteria);
        ASSERT_EQ(choice.feasible.size(), 2u) << c.why;
        EXPECT_EQ(choice.Winner()->row, c.winner) << c.why;
        EXPECT_EQ(choice.simplerOfTied, c.simplerOfTied) << c.why;
        EXPECT_EQ(choice.feasible[1].tiedWithWinner, c.tied) << c.why;
        EXPECT_EQ(choice.feasible[0].changePercent, 0) << c.why;
        EXPECT_FALSE(choice.feasible[0].tiedWithWinner) << c.why;
    }
}

// The best is chosen when nothing is near it; the others follow by the objective, each with what
// it gives up against the winner.
TEST(Choose, AClearWinnerAndTheRunnersUpInOrder) {
    const std::vector<bb::CompareRow> rows{Row("lz4:1", 500000, 700, 3000), Row("zstd:19", 250000, 5, 1200),
                                           Row("zstd:3", 300000, 200, 1500)};
    const bb::Choice choice = bb::Choose(rows, {});
    EXPECT_EQ(Names(choice.feasible), (std::vector<std::string>{"zstd:19", "zstd:3", "lz4:1"}));
    EXPECT_FALSE(choice.simplerOfTied);
    EXPECT_NEAR(choice.feasible[1].changePercent, 20, 1e-9);
    EXPECT_NEAR(choice.feasible[2].changePercent, 100, 1e-9);
    EXPECT_FALSE(choice.exactFigures);  // the ratio is exact by nature

    bb::ChooseCriteria fastest;
    fastest.objective = bb::Objective::Decompress;
    const bb::Choice speed = bb::Choose(rows, fastest);
    EXPECT_EQ(Names(speed.feasible), (std::vector<std::string>{"lz4:1", "zstd:3", "zstd:19"}));
    EXPECT_NEAR(speed.feasible[2].changePercent, -60, 1e-9);
    // A setting that misses a constraint is still measured against the winner.
    bb::ChooseCriteria small;
    small.maxRatio = 0.4;
    const bb::Choice capped = bb::Choose(rows, small);
    ASSERT_EQ(Names(capped.failed), std::vector<std::string>{"lz4:1"});
    EXPECT_NEAR(capped.failed[0].changePercent, 100, 1e-9);
    EXPECT_FALSE(capped.failed[0].tiedWithWinner);
}

// With the rounds' figures the rank test decides, not the intervals: two settings measured in the
// same rounds whose every round is 10% apart are told apart although their intervals overlap.
TEST(Choose, TheRoundsDecideWhereThereAreAny) {
    std::vector<double> a, b;
    for (int i = 0; i < 12; ++i) {
        const double wobble = 1 + 0.3 * ((i * 7) % 12) / 12.0;
        a.push_back(1e-3 * wobble);
        b.push_back(1.1e-3 * wobble);
    }
    bb::CompareRow fast = Row("zstd:3", 300000, 100, 1000);
    bb::CompareRow slow = Row("zstd:1", 300000, 100, 1000 / 1.1);
    fast.decompress = bb::Summarize(a, {});
    slow.decompress = bb::Summarize(b, {});
    fast.decompressMBps = bb::MegabytesPerSecond(fast.sourceBytes, fast.decompress->median);
    slow.decompressMBps = bb::MegabytesPerSecond(slow.sourceBytes, slow.decompress->median);
    ASSERT_TRUE(fast.decompress->interval && slow.decompress->interval);
    ASSERT_LT(slow.decompress->interval->low, fast.decompress->interval->high);  // the intervals overlap
    fast.roundGroup = slow.roundGroup = 1;
    bb::ChooseCriteria criteria;
    criteria.objective = bb::Objective::Decompress;
    const bb::Choice paired = bb::Choose({fast, slow}, criteria);
    EXPECT_EQ(paired.Winner()->name, "zstd:3");
    EXPECT_FALSE(paired.feasible[1].tiedWithWinner);
    // Identical rounds cannot be told apart: the lower level wins.
    slow.decompress = fast.decompress;
    slow.decompressMBps = fast.decompressMBps;
    const bb::Choice same = bb::Choose({fast, slow}, criteria);
    EXPECT_EQ(same.Winner()->name, "zstd:1");
    EXPECT_TRUE(same.feasible[1].tiedWithWinner);
}

// A run saved without intervals is read as exact, and the choice says so where a timed figure is
// weighed: by the objective or by a constraint, not by the ratio alone.
TEST(Choose, FiguresWithoutIntervalsAreReadAsExact) {
    const struct {
        const char* why;
        bb::ChooseCriteria criteria;
        bool exact;
    } cases[] = {
        {"size alone", {}, false},
        {"fastest compress", Criteria([](bb::ChooseCriteria& c) { c.objective = bb::Objective::Compress; }), true},
        {"a decompress floor", Criteria([](bb::ChooseCriteria& c) { c.minDecompressMBps = 1; }), true},
        {"a ratio ceiling", Criteria([](bb::ChooseCriteria& c) { c.maxRatio = 0.9; }), false},
        {"end to end", Criteria([](bb::ChooseCriteria& c) {
             c.objective = bb::Objective::Link;
             c.linkMbps = 100;
         }),
         true},
        {"cost", Criteria([](bb::ChooseCriteria& c) {
             c.objective = bb::Objective::Cost;
             c.cost = bb::CostModel{};
         }),
         true},
    };
    for (const auto& c : cases) {
        const bb::Choice saved =
            bb::Choose({Row("a", 300000, 100, 1000, 0), Row("b", 400000, 200, 900, 0)}, c.criteria);
        EXPECT_EQ(saved.exactFigures, c.exact) << c.why;
        EXPECT_EQ(saved.feasible.size(), 2u) << c.why;
        const bb::Choice measured = bb::Choose({Row("a", 300000, 100, 1000), Row("b", 400000, 200, 900)}, c.criteria);
        EXPECT_FALSE(measured.exactFigures) << c.why;
    }
}

TEST(Choose, TheBaselineFailedRowsAndEachFilesRowsArePassedOver) {
    std::vector<bb::CompareRow> rows{Row("zstd:3", 300000, 100, 1000), Row("memcpy", 1000000, 5000, 5000),
                                     Row("lz4:1", 500000, 700, 3000),  Row("zstd:9", 280000, 50, 1000),
                                     Row("zstd:3", 600000, 100, 1000), Row("lz4:1", 1000000, 700, 3000)};
    rows[2].failed = true;
    rows[3].verified = false;
    bb::Choice choice = bb::Choose(rows, {});
    EXPECT_EQ(choice.passedOver, (std::vector<std::size_t>{1, 2, 3}));
    ASSERT_EQ(choice.feasible.size(), 3u);
    EXPECT_EQ(choice.Winner()->row, 0u);
    // With "all files" rows, only they are weighed.
    rows[4].allFiles = rows[5].allFiles = true;
    rows[4].file = rows[5].file = "all files";
    choice = bb::Choose(rows, {});
    EXPECT_EQ(choice.passedOver, (std::vector<std::size_t>{0, 1, 2, 3}));
    EXPECT_EQ(choice.Winner()->row, 4u);
    EXPECT_EQ(choice.feasible.size(), 2u);
    EXPECT_EQ(bb::Choose({}, {}).Winner(), nullptr);
    // The link objective without a link speed: no row has the figure.
    bb::ChooseCriteria link;
    link.objective = bb::Objective::Link;
    EXPECT_EQ(bb::Choose(rows, link).passedOver.size(), rows.size());
}

// A candidate is named by its label and the settings the candidates differ in.
TEST(Choose, NamesCarryTheSettingsThatDiffer) {
    std::vector<bb::CompareRow> rows{Row("zstd:3", 300000, 100, 1000), Row("zstd:3", 310000, 100, 1000),
                                     Row("lz4:1", 500000, 700, 3000)};
    rows[0].blockSize = 65536;
    rows[1].blockSize = 1 << 20;
    rows[2].blockSize = 0;
    const bb::Choice blocks = bb::Choose(rows, {});
    EXPECT_EQ(Names(blocks.feasible),
              (std::vector<std::string>{"zstd:3, block 64K", "zstd:3, block 1M", "lz4:1, whole file"}));
    rows[0].blockSize = rows[1].blockSize = rows[2].blockSize = 4096;
    rows[1].threads = 2;
    EXPECT_EQ(Names(bb::Choose(rows, {}).feasible),
              (std::vector<std::string>{"zstd:3, 1 thread", "zstd:3, 2 threads", "lz4:1, 1 thread"}));
    // Several files and no "all files" rows (a run under way): the file tells them apart.
    rows[1].threads = 1;
    rows[1].file = rows[2].file = "g";
    EXPECT_EQ(Names(bb::Choose(rows, {}).feasible), (std::vector<std::string>{"zstd:3, f", "zstd:3, g", "lz4:1, g"}));
}

// Records of 100 bytes joined 1, 4 and 16 at a time: the average pieces are 100, 400 and
// 100000 / 63 = 1587 bytes. Over 100 Mbit/s the 100 kB as they are take 8 ms; batch 1 sends 95 kB
// (7.6 ms) plus 2.5 ms of work, batch 4 91 kB (7.28 ms) plus 0.6 ms: it pays from 400 bytes. A
// tenth smaller from batch 16 (ratio 0.5), not at batch 4 (0.91).
TEST(Choose, PayOffSizesOfRecordsInBatches) {
    std::vector<bb::CompareRow> rows;
    const struct { std::int64_t batch, compressed; } batches[] = {{1, 95000}, {4, 91000}, {16, 50000}};
    for (const auto& b : batches) {
        for (const std::int64_t dict : {std::int64_t{0}, std::int64_t{16384}}) {
            // Labelled as measured: "zstd:3 +16K dict +batch 4".
            std::string label = dict > 0 ? "zstd:3 +16K dict" : "zstd:3";
            if (b.batch > 1) label.append(" +batch ").append(std::to_string(b.batch));
            bb::CompareRow row = Row(label, b.compressed, 200, 200, 0);
            row.sourceBytes = 100000;
            row.ratio = static_cast<double>(b.compressed) / 1e5;
            row.compress = Timed(b.batch == 1 ? 0.0005 : 0.0003);
            row.decompress = Timed(b.batch == 1 ? 0.002 : 0.0003);
            row.records = 1000;
            row.batch = b.batch;
            row.dictBytes = dict;
            rows.push_back(row);
        }
    }
    // A setting measured at one block size only has no pay-off.
    rows.push_back(Row("lz4:1", 500000, 700, 3000));
    bb::ChooseCriteria criteria;
    criteria.linkMbps = 100;
    const bb::Choice choice = bb::Choose(rows, criteria);
    ASSERT_EQ(choice.payOffs.size(), 2u);
    for (const bb::PayOff& p : choice.payOffs) {
        EXPECT_TRUE(p.records);
        EXPECT_EQ(p.pieceBytes, (std::vector<std::int64_t>{100, 400, 1587})) << p.setting;
        EXPECT_EQ(p.paysOverLink, std::optional<std::int64_t>(400)) << p.setting;
        EXPECT_EQ(p.saves, std::optional<std::int64_t>(1587)) << p.setting;
    }
    EXPECT_EQ(choice.payOffs[0].setting, "zstd:3");
    EXPECT_EQ(choice.payOffs[1].setting, "zstd:3 +16K dict");
    EXPECT_EQ(choice.Winner()->name, "zstd:3, batch 16");
    // Without a link speed nothing pays over a link.
    const bb::Choice noLink = bb::Choose(rows, {});
    ASSERT_EQ(noLink.payOffs.size(), 2u);
    EXPECT_FALSE(noLink.payOffs[0].paysOverLink.has_value());
    EXPECT_EQ(noLink.payOffs[0].saves, std::optional<std::int64_t>(1587));

    // Blocks: a setting at two block sizes gets one; another level, or the same at other threads,
    // is another setting, here at one size only.
    std::vector<bb::CompareRow> blocks{Row("zstd:3", 950000, 100, 1000), Row("zstd:3", 500000, 100, 1000),
                                       Row("zstd:1", 960000, 100, 1000), Row("zstd:3", 500000, 100, 1000)};
    blocks[0].blockSize = blocks[2].blockSize = 4096;
    blocks[1].blockSize = blocks[3].blockSize = 65536;
    blocks[3].threads = 2;
    const bb::Choice byBlock = bb::Choose(blocks, {});
    ASSERT_EQ(byBlock.payOffs.size(), 1u);
    EXPECT_FALSE(byBlock.payOffs[0].records);
    EXPECT_EQ(byBlock.payOffs[0].pieceBytes, (std::vector<std::int64_t>{4096, 65536}));
    EXPECT_EQ(byBlock.payOffs[0].saves, std::optional<std::int64_t>(65536));
    EXPECT_EQ(byBlock.payOffs[0].setting, "zstd:3, 1 thread");
}

}  // namespace
