// The figures of a measured step: its fastest iteration, the median and the spread around it.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace bb {

struct Timing {
    double fastest = 0;  // seconds, the fastest iteration
    double median = 0;
    double p10 = 0, p90 = 0;  // the 10th and 90th percentiles: the spread
    double cpuMedian = 0;     // CPU seconds of an iteration, all threads together, median
    std::int64_t iterations = 0;
};

// The figures of a list of wall-clock seconds (and the CPU seconds of the same iterations).
// Percentiles interpolate linearly between the sorted values; an empty list gives all zeros.
Timing Summarize(std::vector<double> wall, std::vector<double> cpu);

// Adds the figures of a part measured after the others (a segment of a file, a file of a set):
// times add up, iterations are the fewest any part ran.
void AddTiming(std::optional<Timing>& total, const Timing& part);

// The speed of bytes handled in seconds, in MB/s (10^6 bytes): the one formula every figure and
// every front end uses. Nothing for a time that is not positive.
std::optional<double> MegabytesPerSecond(std::int64_t bytes, double seconds);

// The spread as +- percent of the median: half the p10-p90 range over the median.
double SpreadPercent(const Timing& timing);

}  // namespace bb
