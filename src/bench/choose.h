// Which codec, under the user's constraints and for the user's objective: the rows of one run
// (measured now or read back) weighed in numbers. The words for it are the report layer's; every
// front end (choose, compare, report, the workbench) asks this one place.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bench/measure.h"

namespace bb {

// What the winner is best at.
enum class Objective {
    Size,        // the smallest output
    Compress,    // the fastest compress
    Decompress,  // the fastest decompress
    Link,        // the shortest time to compress, send over the link and decompress
    Cost,        // the lowest cost per 10^12 source bytes
};

// What storing and reading the data costs, in US dollars; GB are 10^9 bytes.
struct CostModel {
    double storagePerGbMonth = 0;
    double months = 1;
    double cpuPerCoreHour = 0;
    double transferPerGb = 0;
    double reads = 1;  // how often each stored byte is read back (sent and decompressed) after it is written
};

struct ChooseCriteria {
    // Constraints: a setting that misses one is not chosen.
    std::optional<double> minCompressMBps, minDecompressMBps;
    // The peak heap of either step, as measured. A row without heap figures (a run saved without
    // them) meets it: nothing says it does not.
    std::optional<std::int64_t> maxHeapBytes;
    std::optional<double> maxRatio;  // compressed / source
    // The link objective needs linkMbps and the cost objective cost: without them no row has the
    // figure, and every row is passed over (the front ends refuse the pair first).
    Objective objective = Objective::Size;
    double linkMbps = 0;  // 10^6 bit/s: the link objective, the end-to-end figures and the pay-off sizes; 0: none
    std::optional<CostModel> cost;  // the cost objective's prices (and a cost shown beside any objective)

    // Whether a choice was asked for (a constraint, an objective other than size, or prices): a
    // front end then shows it. A link speed alone asks only for the end-to-end figures.
    bool Given() const;
};

// A figure with its 95% interval. Without an interval (too few rounds, or a run saved without
// them) low and high are the value, and exact says the figure is read as exact.
struct Estimate {
    double value = 0, low = 0, high = 0;
    bool exact = true;
};

// Compress, send and decompress the row's source bytes, in seconds, each with its interval (the
// headline figures, the median of the rounds; the transfer is exact).
struct EndToEnd {
    Estimate compress, transfer, decompress, total;
};
// None without a link speed, a figure of either step or the compressed size.
std::optional<EndToEnd> EndToEndOf(const CompareRow& row, double linkMbps);
// Sending the row's source bytes as they are over the link, seconds (the pay-off's yardstick).
double RawTransferSeconds(std::int64_t sourceBytes, double linkMbps);

// The cost of 10^12 source bytes under a cost model, term by term, in US dollars:
// storage = stored GB x price x months; cpu = (compress CPU s + reads x decompress CPU s) / 3600 x
// price; transfer = stored GB x price x (1 + reads); total their sum. CPU seconds are the rows'
// CPU time over all the threads that worked (the wall time where a run saved none): a thread works
// when it has a piece (a block or a batch of records) to compress.
struct CostTerms {
    double storedGb = 0;
    Estimate compressCpuSeconds, decompressCpuSeconds;
    Estimate storage, cpu, transfer, total;
};
// None without the figures of both steps or the compressed size.
std::optional<CostTerms> CostOf(const CompareRow& row, const CostModel& model);

// A constraint a setting misses: which, what the setting has, the limit, and by how far (percent
// of the limit). nearLimit: the limit lies within the figure's interval, so that the setting may
// meet it after all.
struct Miss {
    enum class What { Compress, Decompress, Heap, Ratio } what;
    double value = 0, limit = 0;
    double percent = 0;
    bool nearLimit = false;
};

// One setting weighed: a row of the run with its figures for the objective.
struct Candidate {
    std::size_t row = 0;  // index into the rows given to Choose
    // The codec's label, with the settings the candidates differ in (block, threads, batch, and
    // the file in a run without "all files" rows): "zstd:3, block 64K", "zstd:3 +16K dict, batch 16".
    std::string name;
    Estimate objective;                    // in the objective's unit: ratio, MB/s, seconds end to end, US dollars
    std::optional<EndToEnd> endToEnd;      // with a link speed
    std::optional<CostTerms> cost;         // with a cost model
    std::optional<std::int64_t> peakHeap;  // the larger of the two steps' peak heap
    std::vector<Miss> misses;              // empty: meets every constraint
    // Against the winner, in percent of the winner's figure (+: larger, for any objective), and
    // whether the two cannot be told apart (the winner's own entry: 0 and false).
    double changePercent = 0;
    bool tiedWithWinner = false;
};

// Where compressing small pieces starts to pay, for one setting measured at several piece sizes
// (records joined into batches, or blocks): the smallest average piece, in bytes, at which its
// end-to-end time over the link is below sending the bytes as they are, and the smallest at which
// it saves at least kPaysSavingShare of the size. None where no piece size measured does.
inline constexpr double kPaysSavingShare = 0.10;
struct PayOff {
    std::string setting;  // the codec's label without the batch: "zstd:3 +16K dict" (and threads, as names)
    std::vector<std::int64_t> pieceBytes;  // the average piece of each size measured, ascending
    std::optional<std::int64_t> paysOverLink, saves;
    bool records = false;  // the pieces are records or batches of them (else blocks)
};

struct Choice {
    Objective objective = Objective::Size;
    // The settings that meet every constraint, the winner first, then by the objective.
    std::vector<Candidate> feasible;
    // The settings that miss a constraint, the nearest first (the one whose worst miss is smallest).
    std::vector<Candidate> failed;
    // Rows not weighed: the baseline (memcpy), rows that failed or did not verify, rows without a
    // figure the objective or a constraint needs, and, when the run has "all files" rows, the rows
    // of each file (the choice is over the whole input).
    std::vector<std::size_t> passedOver;
    // The winner was tied with the best by the objective and taken as the simpler setting (no
    // dictionary, no filter, one thread, the lower level).
    bool simplerOfTied = false;
    // Some timed figure the objective or a constraint weighs had no interval (a saved run without
    // rounds, or fewer than six): read as exact. The ratio, exact by nature, does not count.
    bool exactFigures = false;
    std::vector<PayOff> payOffs;  // for settings measured at more than one piece size, or records

    const Candidate* Winner() const { return feasible.empty() ? nullptr : &feasible.front(); }
};

// Whether a row's label carries a filter: a token "+name" that is neither a dictionary's
// ("+16K dict") nor a batch's ("+batch 16"). A filter makes a setting less simple.
bool HasFilter(std::string_view label);

// Weighs the rows of one run (finished: with their "all files" rows) under criteria. Pure: the
// rows are not changed; the candidates point into them by index.
Choice Choose(const std::vector<CompareRow>& rows, const ChooseCriteria& criteria);

}  // namespace bb
