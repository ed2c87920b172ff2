#include "bench/inference.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numeric>
#include <vector>

#include <boost/math/distributions/normal.hpp>

namespace bb {
namespace {

// Beyond these sizes (or with ties) the statistics' normal approximations are used: the exact
// counts below stay whole numbers a double holds exactly (C(40, 20) and 2^30 ways).
constexpr std::size_t kExactRankSum = 20;
constexpr std::size_t kExactSignedRank = 30;

// Midranks (from 1) of values, and the ties' share of the variance: the sum of t^3 - t over each
// group of t equal values.
struct Ranked {
    std::vector<double> ranks;
    double ties = 0;
};

Ranked MidRanks(std::span<const double> values) {
    std::vector<std::size_t> order(values.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return values[a] < values[b]; });
    Ranked r{std::vector<double>(values.size()), 0};
    for (std::size_t i = 0; i < order.size();) {
        std::size_t j = i + 1;
        while (j < order.size() && values[order[j]] == values[order[i]]) ++j;
        const double t = static_cast<double>(j - i);
        for (std::size_t k = i; k < j; ++k) r.ranks[order[k]] = static_cast<double>(i + j + 1) / 2;
        r.ties += t * t * t - t;
        i = j;
    }
    return r;
}

// The number of ways each value of U, 0 to m n, arises from m values against n without ties: the
// coefficients of the Gaussian binomial [m+n choose m](q) = prod_{i=1..m} (1 - q^(n+i)) / (1 - q^i).
std::vector<double> RankSumCounts(std::size_t m, std::size_t n) {
    std::vector<double> c(m * n + m + 1, 0.0);
    c[0] = 1;
    std::size_t degree = 0;
    for (std::size_t i = 1; i <= m; ++i) {
        const std::size_t up = n + i;
        for (std::size_t k = degree + up; k >= up; --k) c[k] -= c[k - up];
        for (std::size_t k = i; k <= degree + up; ++k) c[k] += c[k - i];  // the quotient is exact
        degree += n;
    }
    c.resize(m * n + 1);
    return c;
}

// The number of ways each signed-rank sum W+, 0 to n(n+1)/2, arises from n differences without ties:
// the coefficients of prod_{i=1..n} (1 + q^i).
std::vector<double> SignedRankCounts(std::size_t n) {
    std::vector<double> c(n * (n + 1) / 2 + 1, 0.0);
    c[0] = 1;
    std::size_t degree = 0;
    for (std::size_t i = 1; i <= n; ++i) {
        degree += i;
        for (std::size_t k = degree; k >= i; --k) c[k] += c[k - i];
    }
    return c;
}

// Both tails of a statistic symmetric about the middle of its counts, at s.
double ExactTwoSided(const std::vector<double>& counts, double s) {
    const double total = std::accumulate(counts.begin(), counts.end(), 0.0);
    const double nearer = std::min(s, static_cast<double>(counts.size() - 1) - s);
    double tail = 0;
    for (std::size_t k = 0; static_cast<double>(k) <= nearer + 1e-9; ++k) tail += counts[k];
    return std::min(1.0, 2 * tail / total);
}

// Both tails of a statistic s of mean `mean` and variance `variance`, normal, half a step corrected.
double NormalTwoSided(double s, double mean, double variance) {
    if (!(variance > 0)) return 1;
    const double z = (std::fabs(s - mean) - 0.5) / std::sqrt(variance);
    if (z <= 0) return 1;
    return std::min(1.0, 2 * boost::math::cdf(boost::math::complement(boost::math::normal(), z)));
}

// The rank k (from 1) of the order statistics that bound an interval: the largest k for which the
// statistic's chance to fall at most k - 1 stays within the tail; 1 (the whole range, less sure)
// where even k = 1 exceeds it.
std::int64_t ExactBoundRank(const std::vector<double>& counts, double tail) {
    const double total = std::accumulate(counts.begin(), counts.end(), 0.0);
    double below = 0;
    std::size_t k = 0;
    while (k < counts.size() && (below + counts[k]) / total <= tail) below += counts[k++];
    return std::max<std::int64_t>(1, static_cast<std::int64_t>(k));
}
std::int64_t NormalBoundRank(double mean, double variance, double tail) {
    const double z = boost::math::quantile(boost::math::complement(boost::math::normal(), tail));
    return std::max<std::int64_t>(1, static_cast<std::int64_t>(std::floor(mean + 0.5 - z * std::sqrt(variance))));
}

// The k-th smallest (from 1) of a set of values too many to list (all pairwise differences, all
// Walsh averages), from how many are at most a value and a way to list those in (lo, hi]. lo starts
// below every value, hi at the largest: halves the range until few enough lie in it to list, or
// lo and hi are neighbouring doubles, which leaves hi the only value in it.
template <class Count, class Gather>
double KthSmallest(std::int64_t k, double lo, double hi, std::int64_t room, const Count& count, const Gather& gather) {
    std::int64_t atLo = count(lo), atHi = count(hi);
    while (atHi - atLo > room) {
        const double mid = lo + (hi - lo) / 2;
        if (!(mid > lo && mid < hi)) return hi;
        const std::int64_t at = count(mid);
        if (at >= k) hi = mid, atHi = at;
        else lo = mid, atLo = at;
    }
    std::vector<double> values = gather(lo, hi);
    const auto nth = values.begin() + (k - atLo - 1);
    std::nth_element(values.begin(), nth, values.end());
    return *nth;
}

// The k-th smallest of the differences a_i - b_j, a and b sorted. For each i the differences fall
// as j rises, and the first j whose difference is at most t rises with i.
double KthDifference(const std::vector<double>& a, const std::vector<double>& b, std::int64_t k) {
    const std::size_t n = b.size();
    const auto count = [&](double t) {
        std::int64_t total = 0;
        std::size_t j = 0;
        for (const double x : a) {
            while (j < n && !(x - b[j] <= t)) ++j;
            total += static_cast<std::int64_t>(n - j);
        }
        return total;
    };
    const auto gather = [&](double lo, double hi) {
        std::vector<double> out;
        std::size_t jHi = 0, jLo = 0;
        for (const double x : a) {
            while (jHi < n && !(x - b[jHi] <= hi)) ++jHi;
            while (jLo < n && !(x - b[jLo] <= lo)) ++jLo;
            for (std::size_t j = jHi; j < jLo; ++j) out.push_back(x - b[j]);
        }
        return out;
    };
    const double lowest = std::nextafter(a.front() - b.back(), -std::numeric_limits<double>::infinity());
    return KthSmallest(k, lowest, a.back() - b.front(), static_cast<std::int64_t>(4 * (a.size() + n) + 64), count,
                       gather);
}

// The k-th smallest of the Walsh averages (d_i + d_j) / 2, i <= j, d sorted. For each i they rise
// with j, and the last j whose average is at most t falls as i rises.
double KthWalshAverage(const std::vector<double>& d, std::int64_t k) {
    const auto n = static_cast<std::int64_t>(d.size());
    const auto average = [&](std::int64_t i, std::int64_t j) { return (d[i] + d[j]) / 2; };
    const auto count = [&](double t) {
        std::int64_t total = 0;
        for (std::int64_t i = 0, j = n - 1; i < n; ++i) {
            while (j >= i && !(average(i, j) <= t)) --j;
            if (j < i) break;
            total += j - i + 1;
        }
        return total;
    };
    const auto gather = [&](double lo, double hi) {
        std::vector<double> out;
        for (std::int64_t i = 0, jHi = n - 1, jLo = n - 1; i < n; ++i) {
            while (jHi >= i && !(average(i, jHi) <= hi)) --jHi;
            while (jLo >= i && !(average(i, jLo) <= lo)) --jLo;
            for (std::int64_t j = std::max(jLo + 1, i); j <= jHi; ++j) out.push_back(average(i, j));
        }
        return out;
    };
    const double lowest = std::nextafter(d.front(), -std::numeric_limits<double>::infinity());
    return KthSmallest(k, lowest, d.back(), 4 * n + 64, count, gather);
}

// The median and the interval of `total` values given by their k-th smallest.
template <class Kth>
Shift MedianAndBounds(std::int64_t total, std::int64_t boundRank, const Kth& kth) {
    Shift s;
    s.estimate = total % 2 == 1 ? kth(total / 2 + 1) : (kth(total / 2) + kth(total / 2 + 1)) / 2;
    const std::int64_t k = std::min(boundRank, (total + 1) / 2);
    s.low = kth(k);
    s.high = kth(total - k + 1);
    return s;
}

std::vector<double> Sorted(std::span<const double> values) {
    std::vector<double> v(values.begin(), values.end());
    std::sort(v.begin(), v.end());
    return v;
}

}  // namespace

double MannWhitneyP(std::span<const double> a, std::span<const double> b) {
    const std::size_t m = a.size(), n = b.size();
    if (m == 0 || n == 0) return 1;
    std::vector<double> pooled(a.begin(), a.end());
    pooled.insert(pooled.end(), b.begin(), b.end());
    const Ranked r = MidRanks(pooled);
    const double md = static_cast<double>(m), nd = static_cast<double>(n);
    const double u =
        std::accumulate(r.ranks.begin(), r.ranks.begin() + static_cast<std::ptrdiff_t>(m), 0.0) - md * (md + 1) / 2;
    if (r.ties == 0 && m <= kExactRankSum && n <= kExactRankSum) return ExactTwoSided(RankSumCounts(m, n), u);
    const double all = md + nd;
    return NormalTwoSided(u, md * nd / 2, md * nd / 12 * (all + 1 - r.ties / (all * (all - 1))));
}

Shift HodgesLehmannShift(std::span<const double> a, std::span<const double> b, double confidence) {
    if (a.empty() || b.empty()) return {};
    const std::vector<double> x = Sorted(a), y = Sorted(b);
    const std::size_t m = x.size(), n = y.size();
    const auto total = static_cast<std::int64_t>(m * n);
    const double tail = (1 - confidence) / 2;
    const double md = static_cast<double>(m), nd = static_cast<double>(n);
    const std::int64_t k = m <= kExactRankSum && n <= kExactRankSum
                               ? ExactBoundRank(RankSumCounts(m, n), tail)
                               : NormalBoundRank(md * nd / 2, md * nd * (md + nd + 1) / 12, tail);
    return MedianAndBounds(total, k, [&](std::int64_t rank) { return KthDifference(x, y, rank); });
}

double SignedRankP(std::span<const double> differences) {
    std::vector<double> magnitudes;
    for (const double d : differences)
        if (d != 0) magnitudes.push_back(std::fabs(d));
    const std::size_t n = magnitudes.size();
    if (n == 0) return 1;
    const Ranked r = MidRanks(magnitudes);
    double positive = 0;
    for (std::size_t i = 0, k = 0; i < differences.size(); ++i)
        if (differences[i] != 0) {
            if (differences[i] > 0) positive += r.ranks[k];
            ++k;
        }
    if (r.ties == 0 && n <= kExactSignedRank) return ExactTwoSided(SignedRankCounts(n), positive);
    const double nd = static_cast<double>(n);
    return NormalTwoSided(positive, nd * (nd + 1) / 4, nd * (nd + 1) * (2 * nd + 1) / 24 - r.ties / 48);
}

Shift WalshShift(std::span<const double> differences, double confidence) {
    if (differences.empty()) return {};
    const std::vector<double> d = Sorted(differences);
    const std::size_t n = d.size();
    const auto total = static_cast<std::int64_t>(n * (n + 1) / 2);
    const double tail = (1 - confidence) / 2;
    const double nd = static_cast<double>(n);
    const std::int64_t k = n <= kExactSignedRank
                               ? ExactBoundRank(SignedRankCounts(n), tail)
                               : NormalBoundRank(nd * (nd + 1) / 4, nd * (nd + 1) * (2 * nd + 1) / 24, tail);
    return MedianAndBounds(total, k, [&](std::int64_t rank) { return KthWalshAverage(d, rank); });
}

namespace {

// The figures a verdict stands on: the headline clock's, or where the two headlines differ in
// clock, CPU time when both have it; wall when the chosen clock has no figures.
bool UseCpu(const Timing& now, const Timing& before) {
    return (now.cpuClock || before.cpuClock) && !now.cpu.empty() && !before.cpu.empty();
}

bool Usable(double seconds) { return std::isfinite(seconds) && seconds > 0; }

}  // namespace

std::optional<SpeedVerdict> CompareTimings(const Timing& now, const Timing& before, bool paired) {
    const bool cpu = UseCpu(now, before);
    const std::vector<double>& x = cpu ? now.cpu : now.wall;
    const std::vector<double>& y = cpu ? before.cpu : before.wall;
    SpeedVerdict v;
    v.paired = paired;
    Shift shift;  // of the log times, now against before
    if (paired) {
        std::vector<double> ratios;
        for (std::size_t i = 0; i < std::min(x.size(), y.size()); ++i)
            if (Usable(x[i]) && Usable(y[i])) ratios.push_back(std::log(x[i]) - std::log(y[i]));
        if (ratios.size() < 2) return std::nullopt;
        v.p = SignedRankP(ratios);
        shift = WalshShift(ratios);
    } else {
        std::vector<double> logNow, logBefore;
        for (const double s : x)
            if (Usable(s)) logNow.push_back(std::log(s));
        for (const double s : y)
            if (Usable(s)) logBefore.push_back(std::log(s));
        if (logNow.size() < 2 || logBefore.size() < 2) return std::nullopt;
        v.p = MannWhitneyP(logNow, logBefore);
        shift = HodgesLehmannShift(logNow, logBefore);
    }
    // Speed goes as the inverse of time: a shift of the log time up is a speed change down.
    const auto speedPercent = [](double logShift) { return std::expm1(-logShift) * 100; };
    v.percent = speedPercent(shift.estimate);
    v.low = speedPercent(shift.high);
    v.high = speedPercent(shift.low);
    v.margin = (v.high - v.low) / 2;
    // Rounds too few for the test to reach kSignificance (five pairs cannot go below 6%) still
    // tell a change every pair of them agrees on: the interval is then the whole range of the
    // differences, and one that leaves out 0 is such a change. Without this a codec 400 times
    // slower than another, measured in five rounds, could not be told apart from it.
    const bool separated = v.low > 0 || v.high < 0;
    v.real = (v.p < kSignificance || separated) && std::fabs(v.percent) > kNoisePercent;
    return v;
}

}  // namespace bb
