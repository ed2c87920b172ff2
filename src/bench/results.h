// What both front ends do with measured rows, in one place: the "all files" rows, the Pareto
// front, the changes against an earlier run and the order; and the wording of what went wrong on
// the way. The time left while a run goes is time_left.h's.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "bench/measure.h"

namespace bb {

enum class SortKey { None, Ratio, Compress, Decompress };

// What a run may be set to, the same for both front ends. A step runs at least minSeconds and
// minLoops times, so past these a run would not end in any useful time; every thread holds its
// own codec state, so threads far beyond the processors only multiply memory.
inline constexpr double kMaxSeconds = 3600;
inline constexpr std::int64_t kMaxLoops = 1'000'000'000;
inline constexpr unsigned kThreadsCap = 64;
// What a run is set to unless told otherwise, in this one place: compare's usage is made from
// these, and the workbench starts from them. The README ("Comparing codecs") and the manual page
// (packaging/blockbench-cli.1) state them in words: change those with them (a test compares).
// A step runs at least kDefaultMinSeconds (--time), then on until its interval's half-width is at
// most kDefaultPrecision of its figure (--precision, 0.02: 2%), but no longer than
// kDefaultMaxSeconds in all (--max-time), which is never below --time.
inline constexpr double kDefaultMinSeconds = 1;
inline constexpr double kDefaultPrecision = 0.02;
inline constexpr double kDefaultMaxSeconds = 3;
// Without --max-time the cap follows --time, kDefaultMaxSeconds at its default: a step given a
// short time is not held for seconds by the precision, and --time 0 runs its loops alone.
// Held to the longest --max-time, never below --time.
inline double DefaultMaxSeconds(double minSeconds) {
    return std::max(minSeconds, std::min(kDefaultMaxSeconds / kDefaultMinSeconds * minSeconds, kMaxSeconds));
}
// The coarsest precision asked for: an interval half as wide as its figure already says nothing.
inline constexpr double kMaxPrecision = 0.5;
// The most threads a run may use: four per logical processor, at most kThreadsCap.
unsigned MaxThreads();

// Smallest ratio first, or fastest first; rows without the figure last, "all files" rows after
// the others, the order otherwise kept.
void SortRows(std::vector<CompareRow>& rows, SortKey key);

// The measured rows made into results: "all files" rows, the Pareto front, the changes against
// baseline (when not empty), then the order. Over a sample (strata not empty), the rows that stand
// for the whole sample get its estimate (EstimateRows, its interval drawn from seed).
void FinishRows(std::vector<CompareRow>& rows, const std::vector<CompareRow>& baseline, SortKey sort,
                std::span<const Stratum> strata = {}, std::uint64_t seed = 0);

// The words for what a measurement reports on the way, the same in every front end.
std::string StepFailedText(std::string_view codec, std::string_view phase, const std::string& message);
std::string MismatchText(std::string_view codec, const std::string& detail);
// Fewer blocks than threads: "one block runs on one thread; give --block SIZE to use 4 threads".
std::string IdleThreadsText(std::int64_t blocks, unsigned threads);
// A file measured whole: "measured whole, as one block, so all 3 GB of it is held in memory ...".
std::string WholeFileHeldText(std::int64_t bytes);
// "45 s", "12 min", "3.5 h".
std::string DurationText(double seconds);
// The estimate of a long run: "this run will take about 12 min; most of it xz compress on big.bin
// (about 9 min)", the file as the front end shows it.
std::string LongRunText(const RunEstimate& estimate, std::string_view shownFile);

}  // namespace bb
