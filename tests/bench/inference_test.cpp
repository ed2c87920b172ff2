// The verdicts between two sets of rounds' figures, on samples made here: p-values worked out by
// hand for tiny samples, the estimators against all pairs listed, and the verdict's behaviour over
// many seeded samples of known distributions.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "bench/inference.h"

namespace {

// Lognormal-ish rounds: a median time times e^(sigma N(0,1)).
std::vector<double> Rounds(std::mt19937& random, std::size_t n, double median, double sigma) {
    std::normal_distribution<double> noise(0, sigma);
    std::vector<double> v(n);
    for (double& x : v) x = median * std::exp(noise(random));
    return v;
}

bb::Timing WithRounds(std::vector<double> wall, std::vector<double> cpu = {}, bool cpuClock = false) {
    return bb::Summarize(std::move(wall), std::move(cpu), cpuClock);
}

TEST(RankTests, PValuesOfTinySamplesAsWorkedOutByHand) {
    const struct {
        std::vector<double> a, b;
        double p;
        const char* why;
    } rankSum[] = {
        // Exact: of the C(6,3) = 20 orderings one puts all of a below b, one all above.
        {{1, 2, 3}, {4, 5, 6}, 2.0 / 20, "U = 0 of 3 x 3"},
        {{1, 2, 3, 4}, {5, 6, 7, 8}, 2.0 / 70, "U = 0 of 4 x 4"},
        // U = 1 of 2 x 2: counts of U 0..4 are 1 1 2 1 1, so P(U <= 1) = 2/6, both tails 4/6.
        {{1, 3}, {2, 4}, 4.0 / 6, "U = 1 of 2 x 2"},
        {{5, 6, 7}, {1, 2, 3, 4}, 2.0 / 35, "U = 12 of 3 x 4, the upper tail"},
        // Ties, normal: pooled 1 1 1 2 2 2 ranks 2 2 2 5 5 5, U = 6 - 6 = 0, mean 4.5, variance
        // 9/12 (7 - (24 + 24) / 30) = 4.05, z = (4.5 - 0.5) / sqrt(4.05) = 1.98762, p = 0.046853.
        {{1, 1, 1}, {2, 2, 2}, 0.046853, "all tied within each"},
        {{2, 2, 2}, {2, 2, 2}, 1.0, "all equal"},
    };
    for (const auto& c : rankSum) EXPECT_NEAR(bb::MannWhitneyP(c.a, c.b), c.p, 1e-5) << c.why;

    const struct {
        std::vector<double> d;
        double p;
        const char* why;
    } signedRank[] = {
        {{1, 2, 3, 4, 5}, 2.0 / 32, "all 5 positive: W+ = 15, 1 of 32"},
        // W+ = 20 of 21: P(W+ >= 20) = P(W+ <= 1) = 2/64.
        {{-1, 2, 3, 4, 5, 6}, 4.0 / 64, "one negative of 6"},
        {{0, 0, 1, 2, 3, 4, 5}, 2.0 / 32, "zeros dropped"},
        // Magnitudes 1 1 2 2 2: ranks 1.5 1.5 4 4 4, W+ = 15 - 1.5 = 13.5 (the -1's rank out), mean
        // 7.5, variance 5 6 11 / 24 - (6 + 24) / 48 = 13.125, z = 5.5 / 3.62284 = 1.51814, p = 0.128978.
        {{-1, 1, 2, 2, 2}, 0.128978, "tied magnitudes, normal"},
        {{0, 0, 0}, 1.0, "nothing but zeros"},
    };
    for (const auto& c : signedRank) EXPECT_NEAR(bb::SignedRankP(c.d), c.p, 1e-5) << c.why;
}

// Every pairwise difference (or Walsh average) listed and sorted: what the estimators must pick.
std::vector<double> AllDifferences(const std::vector<double>& a, const std::vector<double>& b) {
    std::vector<double> out;
    for (double x : a)
        for (double y : b) out.push_back(x - y);
    std::sort(out.begin(), out.end());
    return out;
}
std::vector<double> AllWalshAverages(const std::vector<double>& d) {
    std::vector<double> out;
    for (std::size_t i = 0; i < d.size(); ++i)
        for (std::size_t j = i; j < d.size(); ++j) out.push_back((d[i] + d[j]) / 2);
    std::sort(out.begin(), out.end());
    return out;
}
double Median(const std::vector<double>& sorted) {
    const std::size_t n = sorted.size();
    return n % 2 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
}

// The bounds are the k-th lowest and highest of the listed values, k from the statistic's
// distribution: exact for 5 x 5 (P(U <= 2) = 4/252 <= 2.5% < P(U <= 3) = 7/252, so k = 3) and for
// 10 differences (the tables' critical W of 8, k = 9); normal beyond (30 x 30: floor(450.5 - 1.96
// sqrt(900 61 / 12)) = 317; 40 differences: floor(410.5 - 1.96 sqrt(40 41 81 / 24)) = 264).
// Large samples with rounded figures (many ties) make the selection narrow a range down.
TEST(RankTests, ShiftsAndBoundsAreTheOrderStatisticsOfAllPairs) {
    std::mt19937 random(7);
    const auto sample = [&](std::size_t n, double step) {
        std::vector<double> v = Rounds(random, n, 1.0, 0.2);
        if (step > 0)
            for (double& x : v) x = std::round(x / step) * step;
        return v;
    };
    const struct {
        std::size_t m, n, k;
        double step;
    } pairs[] = {{5, 5, 3, 0}, {30, 30, 317, 0}, {30, 30, 317, 0.05}, {3, 1, 1, 0}};
    for (const auto& c : pairs) {
        const std::vector<double> a = sample(c.m, c.step), b = sample(c.n, c.step);
        const std::vector<double> all = AllDifferences(a, b);
        const bb::Shift s = bb::HodgesLehmannShift(a, b);
        EXPECT_DOUBLE_EQ(s.estimate, Median(all)) << c.m << "x" << c.n;
        EXPECT_DOUBLE_EQ(s.low, all[c.k - 1]) << c.m << "x" << c.n;
        EXPECT_DOUBLE_EQ(s.high, all[all.size() - c.k]) << c.m << "x" << c.n;
    }
    const struct {
        std::size_t n, k;
        double step;
    } walsh[] = {{10, 9, 0}, {40, 264, 0}, {40, 264, 0.1}, {1, 1, 0}};
    for (const auto& c : walsh) {
        std::vector<double> d = sample(c.n, c.step);
        for (double& x : d) x -= 1;
        const std::vector<double> all = AllWalshAverages(d);
        const bb::Shift s = bb::WalshShift(d);
        EXPECT_DOUBLE_EQ(s.estimate, Median(all)) << c.n;
        EXPECT_DOUBLE_EQ(s.low, all[c.k - 1]) << c.n;
        EXPECT_DOUBLE_EQ(s.high, all[all.size() - c.k]) << c.n;
    }
    // Large samples go through the narrowing; the estimate is still the median of them all.
    const std::vector<double> a = sample(400, 0.01), b = sample(300, 0.01);
    EXPECT_DOUBLE_EQ(bb::HodgesLehmannShift(a, b).estimate, Median(AllDifferences(a, b)));
    EXPECT_DOUBLE_EQ(bb::WalshShift(a).estimate, Median(AllWalshAverages(a)));
}

TEST(SpeedVerdict, AKnownShiftIsRealWithItsInterval) {
    std::mt19937 random(1);
    const std::vector<double> before = Rounds(random, 20, 1e-3, 0.03);
    const std::vector<double> now = Rounds(random, 20, 0.9e-3, 0.03);  // 10% less time: 11.1% faster
    const auto v = bb::CompareTimings(WithRounds(now), WithRounds(before), false);
    ASSERT_TRUE(v.has_value());
    EXPECT_TRUE(v->real);
    EXPECT_LT(v->p, 1e-4);
    EXPECT_NEAR(v->percent, 11.1, 2.5);
    EXPECT_LT(v->low, v->percent);
    EXPECT_GT(v->high, v->percent);
    EXPECT_GT(v->margin, 0.5);
    EXPECT_LT(v->margin, 4);
    // The other way round it is a loss, of 10%.
    const auto back = bb::CompareTimings(WithRounds(before), WithRounds(now), false);
    ASSERT_TRUE(back.has_value());
    EXPECT_TRUE(back->real);
    EXPECT_NEAR(back->percent, -10, 2.5);
}

// Two samples of one distribution: the test errs at about its 5%, exact (15 a side) and normal (40
// a side) alike; the interval holds the true change (none) about 95% of the time; and the noise
// threshold leaves fewer changes still called real.
TEST(SpeedVerdict, NoShiftIsRarelyCalledAndTheIntervalCoversTheTruth) {
    for (const std::size_t n : {15u, 40u}) {
        int significant = 0, real = 0, covered = 0;
        constexpr int kTrials = 200;
        for (int seed = 0; seed < kTrials; ++seed) {
            std::mt19937 random(static_cast<unsigned>(seed));
            const bb::Timing a = WithRounds(Rounds(random, n, 1e-3, 0.02));
            const bb::Timing b = WithRounds(Rounds(random, n, 1e-3, 0.02));
            const auto v = bb::CompareTimings(a, b, false);
            ASSERT_TRUE(v.has_value());
            significant += v->p < 0.05;
            real += v->real;
            covered += v->low <= 0 && 0 <= v->high;
        }
        EXPECT_LE(significant, 18) << n;  // 5% is 10 of 200; 18 is beyond three standard deviations
        EXPECT_GE(significant, 3) << n;   // a test that never errs has lost its power
        EXPECT_LE(real, significant) << n;
        EXPECT_GE(covered, 180) << n;
        // The paired test over pairs of rounds of one distribution errs alike.
        int pairedSignificant = 0;
        for (int seed = 0; seed < kTrials; ++seed) {
            std::mt19937 random(static_cast<unsigned>(seed + 1000));
            const bb::Timing a = WithRounds(Rounds(random, n, 1e-3, 0.02));
            const bb::Timing b = WithRounds(Rounds(random, n, 1e-3, 0.02));
            pairedSignificant += bb::CompareTimings(a, b, true)->p < 0.05;
        }
        EXPECT_LE(pairedSignificant, 18) << n;
    }
}

TEST(SpeedVerdict, TiesSingleSamplesAndTinyChanges) {
    // All equal: nothing to tell apart.
    const bb::Timing same = WithRounds(std::vector<double>(12, 2e-3));
    for (const bool paired : {false, true}) {
        const auto v = bb::CompareTimings(same, same, paired);
        ASSERT_TRUE(v.has_value());
        EXPECT_DOUBLE_EQ(v->p, 1);
        EXPECT_DOUBLE_EQ(v->percent, 0);
        EXPECT_DOUBLE_EQ(v->margin, 0);
        EXPECT_FALSE(v->real);
    }
    // Fewer than 2 figures on either side (or none, as runs saved without rounds): no test.
    const bb::Timing one = WithRounds({1e-3}), two = WithRounds({1e-3, 1.1e-3});
    EXPECT_FALSE(bb::CompareTimings(one, one, false).has_value());
    EXPECT_FALSE(bb::CompareTimings(two, one, false).has_value());
    EXPECT_FALSE(bb::CompareTimings(two, one, true).has_value());
    EXPECT_FALSE(bb::CompareTimings(bb::Timing{}, two, false).has_value());
    EXPECT_FALSE(bb::CompareTimings(WithRounds({1e-3, 0.0}), two, false).has_value());  // a zero is no time
    EXPECT_TRUE(bb::CompareTimings(two, two, false).has_value());

    // Many steady rounds find a 0.5% change certain, but it is below the noise threshold; 5% is not.
    std::mt19937 random(3);
    const std::vector<double> base = Rounds(random, 200, 1e-3, 0.002);
    const struct {
        double factor;
        bool real;
    } cases[] = {{0.995, false}, {1.0 / 1.02, false}, {0.95, true}, {1.05, true}};
    for (const auto& c : cases) {
        std::vector<double> now = Rounds(random, 200, 1e-3, 0.002);
        for (double& x : now) x *= c.factor;
        const auto v = bb::CompareTimings(WithRounds(now), WithRounds(base), false);
        ASSERT_TRUE(v.has_value());
        EXPECT_LT(v->p, 1e-6) << c.factor;
        EXPECT_NEAR(v->percent, (1 / c.factor - 1) * 100, 0.2) << c.factor;
        EXPECT_EQ(v->real, c.real) << c.factor;
    }
}

// Rounds too few for the test to reach 5% (five pairs: 6.25% at best) still tell a change on which
// every pair agrees, far beyond the noise: a codec 400 times slower is not "no difference". Rounds
// that disagree, as few, stay untold.
TEST(SpeedVerdict, FewRoundsThatAllAgreeStillTellAChange) {
    const bb::Timing fast = WithRounds({1.0e-3, 1.1e-3, 0.9e-3, 1.05e-3, 0.95e-3});
    const bb::Timing slow = WithRounds({0.40, 0.41, 0.39, 0.40, 0.42});
    for (const bool paired : {false, true}) {
        const auto v = bb::CompareTimings(slow, fast, paired);
        ASSERT_TRUE(v.has_value());
        if (paired) {
            EXPECT_GT(v->p, 0.05);  // five pairs; five against five can reach it
        }
        EXPECT_TRUE(v->real) << paired;
        EXPECT_LT(v->percent, -99) << paired;
    }
    const bb::Timing mixed = WithRounds({0.9e-3, 1.2e-3, 0.8e-3, 1.1e-3, 1.0e-3});
    const auto v = bb::CompareTimings(mixed, fast, true);
    ASSERT_TRUE(v.has_value());
    EXPECT_FALSE(v->real);
}

// Each round slows both rows alike by a factor of its own (another program woke up): the paired
// test takes the factor out and finds the 5% between them; unpaired the rounds' spread hides it.
TEST(SpeedVerdict, PairedRoundsSeeThroughADriftBothRowsShare) {
    std::mt19937 random(11);
    std::normal_distribution<double> drift(0, 0.3), noise(0, 0.005);
    std::vector<double> a, b;
    for (int round = 0; round < 12; ++round) {
        const double factor = std::exp(drift(random));
        a.push_back(1e-3 * factor * std::exp(noise(random)));
        b.push_back(1.05e-3 * factor * std::exp(noise(random)));
    }
    const auto unpaired = bb::CompareTimings(WithRounds(b), WithRounds(a), false);
    const auto paired = bb::CompareTimings(WithRounds(b), WithRounds(a), true);
    ASSERT_TRUE(unpaired.has_value() && paired.has_value());
    EXPECT_FALSE(unpaired->real);
    EXPECT_GT(unpaired->p, 0.05);
    EXPECT_TRUE(paired->real);
    EXPECT_TRUE(paired->paired);
    EXPECT_LT(paired->p, 0.001);
    EXPECT_NEAR(paired->percent, -4.76, 1);
    EXPECT_LT(paired->margin * 5, unpaired->margin);
    // Pairs go by index over the rounds both have: a longer row's extra rounds are left out.
    std::vector<double> longer = a;
    longer.insert(longer.end(), {9e-3, 9e-3, 9e-3});
    EXPECT_DOUBLE_EQ(bb::CompareTimings(WithRounds(b), WithRounds(longer), true)->percent, paired->percent);
}

// The headline clock is compared; where the two headlines are of different clocks, CPU time when
// both have it, else wall. The wall figures here are alike and CPU time 20% apart.
TEST(SpeedVerdict, ComparesTheHeadlineClockOrCpuWhenTheyDiffer) {
    const std::vector<double> wall{1e-3, 1.01e-3, 1.02e-3, 0.99e-3, 1.03e-3, 0.98e-3, 1.0e-3, 1.01e-3};
    std::vector<double> cpu = wall, slowCpu = wall;
    for (double& x : slowCpu) x *= 1.25;
    const struct {
        bb::Timing now, before;
        bool changed;
        const char* why;
    } cases[] = {
        {WithRounds(wall, cpu), WithRounds(wall, slowCpu), false, "both headlines wall"},
        {WithRounds(wall, cpu, true), WithRounds(wall, slowCpu, true), true, "both headlines CPU"},
        {WithRounds(wall, cpu, true), WithRounds(wall, slowCpu), true, "clocks differ: CPU"},
        {WithRounds(wall, cpu, true), WithRounds(wall), false, "clocks differ, one without CPU: wall"},
    };
    for (const auto& c : cases) {
        const auto v = bb::CompareTimings(c.now, c.before, false);
        ASSERT_TRUE(v.has_value()) << c.why;
        EXPECT_EQ(v->real, c.changed) << c.why;
        EXPECT_NEAR(v->percent, c.changed ? 25 : 0, 0.5) << c.why;
    }
}

}  // namespace
