// The figures of a measured step. A step is timed in rounds (each with its buffers placed afresh),
// and each round gives one figure per clock: its seconds per iteration. The headline is the
// median of those figures with a distribution-free confidence interval; the fastest sample rides
// along, labelled as such.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace bb {

// A confidence interval of a median, in the figures' unit.
struct Interval {
    double low = 0, high = 0;
};

// Below this many figures no interval is given: with six, the lowest and the highest bound the
// median at 96.9%.
inline constexpr std::size_t kMinIntervalSamples = 6;

struct Timing {
    // The headline: seconds per iteration, the median of the rounds' figures of the wall clock, or
    // of CPU time when the machine was busy (cpuClock); with its 95% interval when there are
    // enough rounds.
    double median = 0;
    std::optional<Interval> interval;
    bool cpuClock = false;
    // The same statistic of each clock. CPU time is per measuring thread: the threads' sum over
    // their number, so that two threads do not halve a speed.
    double wallMedian = 0, cpuMedian = 0;
    double fastest = 0;       // seconds, the fastest sample's iteration (wall)
    double p10 = 0, p90 = 0;  // the headline clock's figures' 10th and 90th percentiles: the spread
    std::int64_t iterations = 0;
    // Each round's figure, seconds per iteration, in the order the rounds ran: what the
    // statistics and the verdicts between rows and runs stand on. Empty for a run saved before
    // they were kept.
    std::vector<double> wall, cpu;
};

// The q-quantile of sorted values, interpolated linearly between the two nearest; 0 when empty.
double Quantile(std::span<const double> sorted, double q);

// The distribution-free confidence interval of the median of sorted values, from their order
// statistics: the k-th lowest and the k-th highest, k as large as keeps the chance that the true
// median lies outside below 1 - confidence. None below kMinIntervalSamples values.
std::optional<Interval> MedianInterval(std::span<const double> sorted, double confidence = 0.95);

// The figures of the rounds' wall-clock and CPU seconds per iteration (cpu empty: not measured),
// the headline from CPU time when cpuClock. The fastest is the lowest wall figure; callers that
// time many samples a round set it from those.
Timing Summarize(std::vector<double> wall, std::vector<double> cpu, bool cpuClock = false);

// Adds the figures of a part measured after the others (a segment of a file, a file of a set):
// times add up (the rounds' figures round by round, as far as both have rounds; the intervals'
// ends, which bounds the sum's), iterations are the fewest any part ran.
void AddTiming(std::optional<Timing>& total, const Timing& part);

// The speed of bytes handled in seconds, in MB/s (10^6 bytes): the one formula every figure and
// every front end uses. Nothing for a time that is not positive.
std::optional<double> MegabytesPerSecond(std::int64_t bytes, double seconds);

// The spread as +- percent of the median: half the p10-p90 range over the median.
double SpreadPercent(const Timing& timing);

// Widens the interval by a share of the median that the figures themselves cannot show (0.015:
// 1.5%), added on each side to the side's own width in quadrature, as independent uncertainties
// add. Nothing without an interval.
void WidenInterval(Timing& timing, double share);

// The interval's half-width as a percent of the median (the precision reached); none without one.
std::optional<double> PrecisionPercent(const Timing& timing);

}  // namespace bb
