/*
 * Turns the per-round seconds of a measured step into its figures and combines them across parts.
 * Summarize sorts its own copies of both clocks' figures and hands them to Quantile and
 * MedianInterval, which rely on ascending input without checking it. AddTiming folds the Timings
 * of successive parts into one total, and the remaining functions read or adjust a Timing already
 * filled in.
 */
#include "bench/statistics.h"

#include <algorithm>
#include <cmath>

#include <boost/math/distributions/binomial.hpp>

namespace bb {

double Quantile(std::span<const double> sorted, double q) {
    if (sorted.empty()) return 0;
    // The position is fractional: five values at q 0.9 give 3.6, so the result is the fourth value
    // plus 0.6 of the step to the fifth. Only the upper neighbour is clamped, so q has to lie
    // within 0 to 1.
    const double at = q * static_cast<double>(sorted.size() - 1);
    const auto low = static_cast<std::size_t>(at);
    const std::size_t high = std::min(low + 1, sorted.size() - 1);
    return sorted[low] + (sorted[high] - sorted[low]) * (at - static_cast<double>(low));
}

std::optional<Interval> MedianInterval(std::span<const double> sorted, double confidence) {
    const std::size_t n = sorted.size();
    if (n < kMinIntervalSamples) return std::nullopt;
    // The count of values below the median is binomial(n, 1/2): [x(k), x(n-k+1)] misses the
    // median with chance 2 P(X <= k-1); k grows while that stays within 1 - confidence.
    const boost::math::binomial_distribution<double> below(static_cast<double>(n), 0.5);
    const double tail = (1 - confidence) / 2;
    // With n = 10 at 95% the tail is 0.025: P(X <= 1) is 0.011, so k becomes 2; P(X <= 2) is
    // 0.055, which stops it. The ends are then the second lowest and the second highest value.
    std::size_t k = 1;
    while (k < n / 2 && boost::math::cdf(below, static_cast<double>(k)) <= tail) ++k;
    return Interval{sorted[k - 1], sorted[n - k]};
}

Timing Summarize(std::vector<double> wall, std::vector<double> cpu, bool cpuClock) {
    Timing t;
    if (wall.empty()) return t;
    // Kept before the sort, because AddTiming pairs rounds by index and needs them in running
    // order.
    t.wall = wall;
    t.cpu = cpu;
    std::sort(wall.begin(), wall.end());
    std::sort(cpu.begin(), cpu.end());
    t.iterations = static_cast<std::int64_t>(wall.size());
    t.fastest = wall.front();
    t.wallMedian = Quantile(wall, 0.5);
    t.cpuMedian = Quantile(cpu, 0.5);
    t.cpuClock = cpuClock && !cpu.empty();
    const std::vector<double>& headline = t.cpuClock ? cpu : wall;
    t.median = Quantile(headline, 0.5);
    t.p10 = Quantile(headline, 0.1);
    t.p90 = Quantile(headline, 0.9);
    t.interval = MedianInterval(headline);
    return t;
}

void AddTiming(std::optional<Timing>& total, const Timing& part) {
    if (!total) {
        total = part;
        return;
    }
    Timing& t = *total;
    t.median += part.median;
    t.wallMedian += part.wallMedian;
    t.cpuMedian += part.cpuMedian;
    t.fastest += part.fastest;
    t.p10 += part.p10;
    t.p90 += part.p90;
    // Once one part lacks an interval the total has none, and later parts cannot bring it back.
    if (t.interval && part.interval) {
        t.interval->low += part.interval->low;
        t.interval->high += part.interval->high;
    } else {
        t.interval.reset();
    }
    t.cpuClock = t.cpuClock || part.cpuClock;
    t.iterations = std::min(t.iterations, part.iterations);
    const auto addRounds = [](std::vector<double>& sum, const std::vector<double>& more) {
        sum.resize(std::min(sum.size(), more.size()));
        for (std::size_t i = 0; i < sum.size(); ++i) sum[i] += more[i];
    };
    addRounds(t.wall, part.wall);
    addRounds(t.cpu, part.cpu);
}

void WidenInterval(Timing& timing, double share) {
    if (!timing.interval) return;
    // With a median of 2 and a share of 0.015 this is 0.03; a side of 0.04 then widens to 0.05.
    const double more = share * timing.median;
    const auto widen = [more](double side) { return std::sqrt(side * side + more * more); };
    timing.interval->low = timing.median - widen(timing.median - timing.interval->low);
    timing.interval->high = timing.median + widen(timing.interval->high - timing.median);
}

double SpreadPercent(const Timing& timing) {
    return timing.median > 0 ? (timing.p90 - timing.p10) / 2 / timing.median * 100 : 0;
}

std::optional<double> PrecisionPercent(const Timing& timing) {
    if (!timing.interval || !(timing.median > 0)) return std::nullopt;
    return (timing.interval->high - timing.interval->low) / 2 / timing.median * 100;
}

std::optional<double> MegabytesPerSecond(std::int64_t bytes, double seconds) {
    if (!(seconds > 0)) return std::nullopt;
    return static_cast<double>(bytes) / seconds / 1e6;
}

}  // namespace bb
