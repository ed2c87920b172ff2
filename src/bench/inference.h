// Whether two steps' speeds differ, from their rounds' figures (seconds per iteration): rank tests
// that assume no distribution, since a busy machine's times are skewed and carry outliers, with the
// size of the change and its interval read from the same ranks. Pure functions of the figures.
#pragma once

#include <optional>
#include <span>

#include "bench/statistics.h"

namespace bb {

// A change is called real only when a test finds it (p below kSignificance) and it is larger than
// this, in percent of speed. Runs of one build on one quiet machine still move by a percent or two
// between runs (where the buffers land, which core runs the thread), more than the rounds of one
// run can see; a smaller change, however certain, is not one a reader should act on. It sits above
// the 2% precision a default run aims at, so that a run's own interval can resolve it.
inline constexpr double kNoisePercent = 3.0;
inline constexpr double kSignificance = 0.05;

// A shift between two samples, in their unit, with its interval.
struct Shift {
    double estimate = 0, low = 0, high = 0;
};

// The two-sided p-value of the Mann-Whitney U test that a and b come from one distribution: exact
// for samples of at most 20 each without ties, else the normal approximation with midranks, the
// variance corrected for ties and a continuity correction. 1 when either is empty.
double MannWhitneyP(std::span<const double> a, std::span<const double> b);

// The Hodges-Lehmann shift of a against b, the median of all differences a_i - b_j, with its
// distribution-free interval: the order statistics of those differences whose ranks come from the
// U distribution (exact as above, else its normal approximation). Where the samples are too small
// for the confidence asked, the interval is the whole range of the differences.
Shift HodgesLehmannShift(std::span<const double> a, std::span<const double> b, double confidence = 0.95);

// The two-sided p-value of the Wilcoxon signed-rank test that paired differences are centred on 0:
// zeros are dropped; exact for at most 30 differences without tied magnitudes, else the normal
// approximation with midranks, the tie-corrected variance and a continuity correction. 1 when no
// difference is left.
double SignedRankP(std::span<const double> differences);

// The Hodges-Lehmann estimate of paired differences' centre, the median of their Walsh averages
// (d_i + d_j) / 2, i <= j, with its interval from the signed-rank distribution, as above.
Shift WalshShift(std::span<const double> differences, double confidence = 0.95);

// Now against before, in speed (1 / time): a time 10% lower is a speed 10/0.9 = 11.1% higher.
struct SpeedVerdict {
    double percent = 0;        // the change's estimate
    double low = 0, high = 0;  // its 95% interval
    double margin = 0;         // half the interval's width, percent points: "-12% +- 3%"
    double p = 1;              // the test's p-value
    bool paired = false;       // the rounds were paired
    bool real = false;         // p below kSignificance (or an interval clear of 0), and the change beyond kNoisePercent
};

// The verdict between two timings from their rounds' figures on the headline clock (when the two
// headlines are of different clocks, CPU time when both have it, else wall). paired: both were
// measured in the same interleaved rounds, which pair up by index over the rounds both have; the
// signed-rank test on the rounds' log ratios then takes out what a round did to both. Else
// Mann-Whitney on the log times. None when either has fewer than 2 usable figures: the caller
// falls back to what it can say without.
std::optional<SpeedVerdict> CompareTimings(const Timing& now, const Timing& before, bool paired);

}  // namespace bb
