// The figures compare derives from its measurements: statistics of the timings, the "all files"
// rows, the Pareto front and the changes against an earlier run.
#include <gtest/gtest.h>

#include "bench/measure.h"
#include "bench/row_match.h"
#include "bench/summary.h"
#include "bench/series.h"
#include "bench/statistics.h"
#include "bench/thread_pool.h"

namespace {

TEST(Statistics, FastestMedianAndPercentilesOfAFixedList) {
    const bb::Timing t = bb::Summarize({0.5, 0.1, 0.4, 0.2, 0.3, 1.0, 0.6, 0.7, 0.8, 0.9, 0.15}, {1, 2, 3});
    EXPECT_DOUBLE_EQ(t.fastest, 0.1);
    EXPECT_DOUBLE_EQ(t.median, 0.5);  // 11 values: the sixth
    EXPECT_DOUBLE_EQ(t.p10, 0.15);    // at 1.0 of 10 steps
    EXPECT_DOUBLE_EQ(t.p90, 0.9);
    EXPECT_DOUBLE_EQ(t.cpuMedian, 2);
    EXPECT_EQ(t.iterations, 11);
    EXPECT_NEAR(bb::SpreadPercent(t), (0.9 - 0.15) / 2 / 0.5 * 100, 1e-9);

    const bb::Timing two = bb::Summarize({2.0, 1.0}, {});
    EXPECT_DOUBLE_EQ(two.median, 1.5);
    EXPECT_DOUBLE_EQ(two.p10, 1.1);  // interpolated
    EXPECT_EQ(bb::Summarize({}, {}).iterations, 0);
}

// The median's interval from order statistics: with n values, the k-th lowest and highest where
// twice the binomial(n, 1/2) tail below k stays within 5% (checked by hand: n = 6 needs both
// extremes, 96.9%; n = 12 the 3rd, 96.1%; n = 20 the 6th, 95.9%); none below six.
TEST(Statistics, TheMediansIntervalComesFromOrderStatistics) {
    struct Case {
        std::size_t n, k;  // k: 1-based rank of the low end
    };
    for (const Case c : {Case{6, 1}, Case{7, 1}, Case{8, 1}, Case{9, 2}, Case{12, 3}, Case{20, 6}, Case{100, 40}}) {
        std::vector<double> sorted(c.n);
        for (std::size_t i = 0; i < c.n; ++i) sorted[i] = static_cast<double>(i + 1);
        const auto interval = bb::MedianInterval(sorted);
        ASSERT_TRUE(interval.has_value()) << c.n;
        EXPECT_EQ(interval->low, static_cast<double>(c.k)) << c.n;
        EXPECT_EQ(interval->high, static_cast<double>(c.n + 1 - c.k)) << c.n;
    }
    EXPECT_FALSE(bb::MedianInterval(std::vector<double>{1, 2, 3, 4, 5}).has_value());
    // Ties: the interval may close on the median itself.
    const auto tied = bb::MedianInterval(std::vector<double>(9, 2.5));
    ASSERT_TRUE(tied.has_value());
    EXPECT_EQ(tied->low, 2.5);
    EXPECT_EQ(tied->high, 2.5);
}

// A share the rounds cannot see widens each side in quadrature: 3 and 4 make 5; a timing without
// an interval keeps none.
TEST(Statistics, AnIntervalWidensInQuadrature) {
    bb::Timing t;
    t.median = 100;
    t.interval = bb::Interval{97, 100};
    bb::WidenInterval(t, 0.04);
    ASSERT_TRUE(t.interval.has_value());
    EXPECT_DOUBLE_EQ(t.interval->low, 95);
    EXPECT_DOUBLE_EQ(t.interval->high, 104);
    bb::Timing none;
    none.median = 1;
    bb::WidenInterval(none, 0.5);
    EXPECT_FALSE(none.interval.has_value());
}

// A timing of the older kind: figures without rounds.
bb::Timing Timed(double fastest, double median, double p10, double p90, std::int64_t iterations) {
    bb::Timing t;
    t.fastest = fastest;
    t.median = t.wallMedian = median;
    t.p10 = p10;
    t.p90 = p90;
    t.iterations = iterations;
    return t;
}

bb::CompareRow Row(const std::string& file, const std::string& codec, double ratio, double c, double d) {
    bb::CompareRow r;
    r.file = file;
    r.codec = codec;
    r.sourceBytes = 1000;
    r.compressedBytes = static_cast<std::int64_t>(ratio * 1000);
    r.ratio = ratio;
    r.compressMBps = c;
    r.decompressMBps = d;
    r.verified = true;
    return r;
}

TEST(ParetoFront, MarksRowsThatNoOtherRowBeatsInBothPerPhaseAndFile) {
    std::vector<bb::CompareRow> rows = {
        Row("a", "fast", 0.6, 900, 3000),   // fastest compress and decompress
        Row("a", "small", 0.3, 50, 400),    // smallest
        Row("a", "middle", 0.4, 300, 500),  // on the compress front, beaten in decompress by "both"
        Row("a", "beaten", 0.5, 200, 350),  // slower and larger than middle
        Row("a", "both", 0.35, 100, 2000), Row("a", "memcpy", 1.0, 9000, 9000),  // the baseline takes no part
        Row("b", "beaten", 0.9, 10, 10),                                         // alone in its file: on both fronts
    };
    bb::MarkParetoFront(rows);
    const bool compress[] = {true, true, true, false, true, false, true};
    const bool decompress[] = {true, true, false, false, true, false, true};
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].paretoCompress, compress[i]) << rows[i].codec;
        EXPECT_EQ(rows[i].paretoDecompress, decompress[i]) << rows[i].codec;
    }
}

// The rule the workbench's chart shares: a time ranks the other way; an equal point beats none.
TEST(ParetoFront, ByTimeLowerIsBetterAndEqualPointsBothStay) {
    const std::vector<bb::FrontPoint> points = {{1.0, 0.5}, {2.0, 0.4}, {2.0, 0.6}, {1.0, 0.5}, {3.0, 0.4}};
    EXPECT_EQ(bb::ParetoFront(points, true), (std::vector<bool>{true, true, false, true, false}));
    EXPECT_EQ(bb::ParetoFront(points), (std::vector<bool>{false, false, false, false, true}));
    EXPECT_TRUE(bb::ParetoFront(std::span<const bb::FrontPoint>{}).empty());
}

TEST(CodecFamily, LevelDroppedFilterAndDictionaryKept) {
    const struct {
        const char* codec;
        const char* family;
    } cases[] = {{"zstd:3", "zstd"},
                 {"SynLZ", "SynLZ"},
                 {"zstd:3 +shuffle:4", "zstd +shuffle:4"},
                 {"zstd +shuffle:4", "zstd +shuffle:4"},
                 {"zstd:19 +16K dict", "zstd +16K dict"}};
    for (const auto& c : cases) EXPECT_EQ(bb::CodecFamily(c.codec), c.family) << c.codec;
}

TEST(AllFilesRows, TotalBytesOverTotalTimePerCodec) {
    std::vector<bb::CompareRow> rows = {Row("a", "x", 0.5, 100, 200), Row("b", "x", 0.25, 100, 200),
                                        Row("a", "y", 0.5, 100, 200)};
    rows[0].compress = Timed(1.0, 1.0, 1.0, 1.0, 3);
    rows[1].compress = Timed(3.0, 3.0, 3.0, 3.0, 5);
    rows[1].sourceBytes = 3000;
    rows[1].compressedBytes = 750;
    bb::AppendAllFilesRows(rows);
    ASSERT_EQ(rows.size(), 5u);
    const bb::CompareRow& x = rows[3];
    EXPECT_EQ(x.file, "all files");
    EXPECT_TRUE(x.allFiles);
    EXPECT_EQ(x.codec, "x");
    EXPECT_EQ(x.sourceBytes, 4000);
    EXPECT_EQ(x.compressedBytes, 1250);
    EXPECT_DOUBLE_EQ(*x.ratio, 1250.0 / 4000);
    EXPECT_DOUBLE_EQ(*x.compressMBps, 4000 / 4.0 / 1e6);
    EXPECT_EQ(x.compress->iterations, 3);
    EXPECT_EQ(rows[4].codec, "y");

    std::vector<bb::CompareRow> single = {Row("a", "x", 0.5, 1, 1)};
    bb::AppendAllFilesRows(single);
    EXPECT_EQ(single.size(), 1u);  // one file: nothing to add

    // The speed is the headline's, the median, as the files' rows show it; not the fastest.
    std::vector<bb::CompareRow> spread = {Row("a", "x", 0.5, 1, 1), Row("b", "x", 0.5, 1, 1)};
    spread[0].compress = Timed(0.5, 1.0, 0.5, 1.5, 9);
    spread[1].compress = Timed(1.0, 3.0, 1.0, 4.0, 9);
    bb::AppendAllFilesRows(spread);
    ASSERT_EQ(spread.size(), 3u);
    EXPECT_DOUBLE_EQ(*spread[2].compressMBps, 2000 / 4.0 / 1e6);
}

TEST(Baseline, ChangeInPercentAndNoiseWhenTheSpreadsOverlap) {
    const auto timed = [](bb::CompareRow r, double fastest, double p10, double p90) {
        r.compress = Timed(fastest, (p10 + p90) / 2, p10, p90, 5);
        return r;
    };
    const std::vector<bb::CompareRow> before = {timed(Row("a", "x", 0.5, 0, 0), 2.0, 2.0, 2.2),
                                                timed(Row("a", "y", 0.5, 0, 0), 1.0, 1.0, 1.1)};
    std::vector<bb::CompareRow> now = {timed(Row("a", "x", 0.5, 0, 0), 1.0, 1.0, 1.1),    // twice as fast
                                       timed(Row("a", "y", 0.5, 0, 0), 1.05, 1.05, 1.2),  // within the spread
                                       timed(Row("b", "x", 0.5, 0, 0), 1.0, 1.0, 1.0)};   // new: no change
    bb::ApplyBaseline(now, before);
    ASSERT_TRUE(now[0].compressChange.has_value());
    EXPECT_DOUBLE_EQ(now[0].compressChange->percent, 100);
    EXPECT_FALSE(now[0].compressChange->noise);
    ASSERT_TRUE(now[1].compressChange.has_value());
    EXPECT_NEAR(now[1].compressChange->percent, (1.0 / 1.05 - 1) * 100, 1e-9);
    EXPECT_TRUE(now[1].compressChange->noise);
    EXPECT_FALSE(now[2].compressChange.has_value());
    EXPECT_FALSE(now[0].decompressChange.has_value());  // the old row had no decompress figures
}

// Rounds' figures: a median time times the factors given, cycled (a steady spread of about 2%).
bb::Timing Rounds(double median, std::size_t n = 12) {
    static constexpr double kFactors[] = {1.0, 0.99, 1.01, 0.98, 1.02, 1.005, 0.995, 1.015};
    std::vector<double> wall;
    for (std::size_t i = 0; i < n; ++i) wall.push_back(median * kFactors[(i * 5) % 8] * (1 + 1e-4 * i));
    return bb::Summarize(wall, {});
}

// With rounds on both sides the change is the tests' verdict: its interval's margin, "no
// difference" (noise) unless it is real and beyond the threshold; a side without rounds (a run
// saved before they were kept, or one round) falls back to the fastest figures and the spreads.
TEST(Baseline, RunsWithRoundsAreJudgedByTheTestsWithAMargin) {
    const auto row = [](const std::string& codec, bb::Timing compress) {
        bb::CompareRow r = Row("a", codec, 0.5, 0, 0);
        r.compress = std::move(compress);
        return r;
    };
    const std::vector<bb::CompareRow> before = {row("x", Rounds(2e-3)), row("y", Rounds(1e-3)), row("z", Rounds(1e-3)),
                                                row("old", Timed(1e-3, 1e-3, 1e-3, 1e-3, 1)),
                                                row("one", Rounds(1e-3, 1))};
    std::vector<bb::CompareRow> now = {row("x", Rounds(1e-3)),      // twice as fast
                                       row("y", Rounds(1.01e-3)),   // 1% slower: within the threshold
                                       row("z", Rounds(1e-3, 3)),   // alike, but few rounds
                                       row("old", Rounds(0.5e-3)),  // against a run without rounds
                                       row("one", Rounds(0.5e-3))};
    bb::ApplyBaseline(now, before);
    const struct {
        double percent;
        bool noise, margin;
    } expected[] = {{100, false, true},
                    {-1, true, true},
                    {0, true, true},
                    {1 / 0.49 * 100 - 100, false, false},  // from the fastest (0.98 of 0.5 ms)
                    {1 / 0.49 * 100 - 100, false, false}};
    for (std::size_t i = 0; i < now.size(); ++i) {
        ASSERT_TRUE(now[i].compressChange.has_value()) << now[i].codec;
        const bb::CompareRow::Change& c = *now[i].compressChange;
        EXPECT_NEAR(c.percent, expected[i].percent, 0.5) << now[i].codec;
        EXPECT_EQ(c.noise, expected[i].noise) << now[i].codec;
        EXPECT_EQ(c.margin.has_value(), expected[i].margin) << now[i].codec;
    }
    EXPECT_GT(*now[0].compressChange->margin, 0);
    EXPECT_LT(*now[0].compressChange->margin, 5);
}

// Per file (and block size, threads, records) and phase, the rows a test cannot tell from the
// fastest are marked; the fastest itself, rows clearly slower, rows without rounds, the baseline
// and the "all files" rows are not. Rows of one round group are paired round by round, which
// sees through a drift both shared.
TEST(Ties, RowsThatCannotBeToldFromTheFastestAreMarked) {
    const auto row = [](const std::string& file, const std::string& codec, double mbps, bb::Timing t) {
        bb::CompareRow r = Row(file, codec, 0.5, mbps, mbps);
        r.compress = t;
        r.decompress = std::move(t);
        return r;
    };
    // Rounds drifting together by up to 30%: unpaired a 5% gap hides in them.
    const auto drifting = [](double median) {
        static constexpr double kDrift[] = {1.0, 1.3, 0.8, 1.1, 0.9, 1.25, 0.85, 1.2, 0.95, 1.15, 0.75, 1.05};
        std::vector<double> wall;
        for (const double d : kDrift) wall.push_back(median * d);
        return bb::Summarize(wall, {});
    };
    std::vector<bb::CompareRow> rows = {
        row("a", "fast", 1000, Rounds(1e-3)),
        row("a", "near", 990, Rounds(1.01e-3)),                  // 1% slower: below the noise threshold
        row("a", "slow", 800, Rounds(1.25e-3)),                  // clearly slower
        row("a", "old", 999, Timed(1e-3, 1e-3, 1e-3, 1e-3, 1)),  // no rounds: no verdict
        row("a", "memcpy", 5000, Rounds(0.2e-3)),                // the baseline is no fastest to beat
        row("b", "first", 500, drifting(2e-3)),                  // another file: its own fastest
        row("b", "apart", 476, drifting(2.1e-3)),                // 5% slower, unpaired: cannot be told apart
        row("b", "paired", 476, drifting(2.1e-3)),               // the same, paired with the fastest: told apart
        row("a", "blocks", 990, Rounds(1.01e-3)),                // another block size: alone, so the fastest
        row("all files", "fast", 700, Rounds(1.4e-3)),
    };
    rows[5].roundGroup = rows[7].roundGroup = 2;
    rows[6].roundGroup = 3;
    rows[8].blockSize = 65536;
    rows[9].allFiles = true;
    rows[2].decompressMBps.reset();  // a failed step has no figure: it takes no part
    rows[1].tiedDecompress = true;   // marks are set afresh
    rows[1].decompress = Rounds(1.25e-3);
    bb::MarkTies(rows);
    const bool compress[] = {false, true, false, false, false, false, true, false, false, false};
    const bool decompress[] = {false, false, false, false, false, false, true, false, false, false};
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].tiedCompress, compress[i]) << rows[i].codec;
        EXPECT_EQ(rows[i].tiedDecompress, decompress[i]) << rows[i].codec;
    }
}

TEST(ThreadPool, EveryWorkerRunsEachJobAndErrorsComeBack) {
    bb::ThreadPool pool(3);
    std::vector<int> runs(3, 0);
    const std::function<void(unsigned)> job = [&](unsigned w) { ++runs[w]; };
    for (int i = 0; i < 50; ++i) pool.Run(job);
    EXPECT_EQ(runs, (std::vector<int>{50, 50, 50}));
    const std::function<void(unsigned)> failing = [](unsigned w) {
        if (w == 2) throw std::runtime_error("worker 2");
    };
    EXPECT_THROW(pool.Run(failing), std::runtime_error);
    pool.Run(job);  // still usable
    EXPECT_EQ(runs[2], 51);
}

}  // namespace
