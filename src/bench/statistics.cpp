#include "bench/statistics.h"

#include <algorithm>

namespace bb {
namespace {

// The q-quantile of sorted values, interpolated linearly between the two nearest.
double Quantile(const std::vector<double>& sorted, double q) {
    const double at = q * static_cast<double>(sorted.size() - 1);
    const auto low = static_cast<std::size_t>(at);
    const std::size_t high = std::min(low + 1, sorted.size() - 1);
    return sorted[low] + (sorted[high] - sorted[low]) * (at - static_cast<double>(low));
}

}  // namespace

Timing Summarize(std::vector<double> wall, std::vector<double> cpu) {
    Timing t;
    if (wall.empty()) return t;
    std::sort(wall.begin(), wall.end());
    t.iterations = static_cast<std::int64_t>(wall.size());
    t.fastest = wall.front();
    t.median = Quantile(wall, 0.5);
    t.p10 = Quantile(wall, 0.1);
    t.p90 = Quantile(wall, 0.9);
    if (!cpu.empty()) {
        std::sort(cpu.begin(), cpu.end());
        t.cpuMedian = Quantile(cpu, 0.5);
    }
    return t;
}

void AddTiming(std::optional<Timing>& total, const Timing& part) {
    if (!total) {
        total = part;
        return;
    }
    total->fastest += part.fastest;
    total->median += part.median;
    total->p10 += part.p10;
    total->p90 += part.p90;
    total->cpuMedian += part.cpuMedian;
    total->iterations = std::min(total->iterations, part.iterations);
}

double SpreadPercent(const Timing& timing) {
    return timing.median > 0 ? (timing.p90 - timing.p10) / 2 / timing.median * 100 : 0;
}

std::optional<double> MegabytesPerSecond(std::int64_t bytes, double seconds) {
    if (!(seconds > 0)) return std::nullopt;
    return static_cast<double>(bytes) / seconds / 1e6;
}

}  // namespace bb
