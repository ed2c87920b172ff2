#include "bench/choose.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>

#include "bench/choose_parts.h"

namespace bb {

bool ChooseCriteria::Given() const {
    return minCompressMBps || minDecompressMBps || maxHeapBytes || maxRatio || objective != Objective::Size || cost;
}

namespace {

Estimate Exact(double value) { return {value, value, value, true}; }

// A step's seconds per iteration (the row's source bytes), the median with its interval.
Estimate SecondsOf(const Timing& timing) {
    if (!timing.interval) return Exact(timing.median);
    return {timing.median, timing.interval->low, timing.interval->high, false};
}

// Sums of figures: the value, and each end the sum of the parts' ends, which bounds the sum's.
Estimate Sum(std::initializer_list<Estimate> parts) {
    Estimate sum{0, 0, 0, true};
    for (const Estimate& part : parts) {
        sum.value += part.value;
        sum.low += part.low;
        sum.high += part.high;
        sum.exact = sum.exact && part.exact;
    }
    return sum;
}

Estimate Scaled(Estimate estimate, double factor) {
    estimate.value *= factor;
    estimate.low *= factor;
    estimate.high *= factor;
    return estimate;
}

// The headline speed with the interval of its timing: the speed's low end from the time's high.
std::optional<Estimate> SpeedOf(std::int64_t bytes, const std::optional<double>& headline,
                                const std::optional<Timing>& timing) {
    if (!headline) return std::nullopt;
    if (!timing || !timing->interval) return Exact(*headline);
    return Estimate{*headline, MegabytesPerSecond(bytes, timing->interval->high).value_or(*headline),
                    MegabytesPerSecond(bytes, timing->interval->low).value_or(*headline), false};
}

// The pieces a row's source was cut into: batches of records, blocks, or the whole.
std::int64_t Pieces(const CompareRow& row) {
    const auto ceilDiv = [](std::int64_t a, std::int64_t b) { return (a + b - 1) / b; };
    if (row.records > 0) return ceilDiv(row.records, std::max<std::int64_t>(row.batch, 1));
    if (row.blockSize > 0 && row.sourceBytes > 0) return ceilDiv(row.sourceBytes, row.blockSize);
    return 1;
}

// The CPU seconds of a step over 10^12 source bytes: CPU time is per measuring thread, so it is
// multiplied by the threads that had a piece to work on; a run saved without CPU time gives its
// wall time. The interval is the headline's, in proportion.
Estimate CpuSecondsOf(const CompareRow& row, const Timing& timing) {
    const double perThread = timing.cpuMedian > 0 ? timing.cpuMedian : timing.median;
    const auto busy = std::min<std::int64_t>(std::max(row.threads, 1u), Pieces(row));
    const double seconds = perThread * static_cast<double>(busy) * 1e12 / static_cast<double>(row.sourceBytes);
    if (!timing.interval || !(timing.median > 0)) return Exact(seconds);
    return {seconds, seconds * timing.interval->low / timing.median, seconds * timing.interval->high / timing.median,
            false};
}

std::optional<std::int64_t> PeakHeap(const CompareRow& row) {
    if (!row.compressHeap) return row.decompressHeap;
    if (!row.decompressHeap) return row.compressHeap;
    return std::max(*row.compressHeap, *row.decompressHeap);
}

std::optional<Estimate> ObjectiveOf(const CompareRow& row, const Candidate& candidate, Objective objective) {
    switch (objective) {
        case Objective::Size: return row.ratio ? std::optional(Exact(*row.ratio)) : std::nullopt;
        case Objective::Compress: return SpeedOf(row.sourceBytes, row.compressMBps, row.compress);
        case Objective::Decompress: return SpeedOf(row.sourceBytes, row.decompressMBps, row.decompress);
        case Objective::Link: return candidate.endToEnd ? std::optional(candidate.endToEnd->total) : std::nullopt;
        case Objective::Cost: return candidate.cost ? std::optional(candidate.cost->total) : std::nullopt;
    }
    return std::nullopt;
}

// A speed below its floor: by how far, and whether the floor lies within the speed's interval.
std::optional<Miss> SpeedMiss(Miss::What what, const std::optional<Estimate>& speed, double limit) {
    if (speed->value >= limit) return std::nullopt;
    return Miss{what, speed->value, limit, (limit - speed->value) / limit * 100, speed->high >= limit};
}

// A figure above its ceiling (heap, ratio: figures without an interval).
std::optional<Miss> CeilingMiss(Miss::What what, double value, double limit) {
    if (value <= limit) return std::nullopt;
    return Miss{what, value, limit, limit > 0 ? (value - limit) / limit * 100 : 100, false};
}

// The constraints the row misses. False when a figure a constraint needs is missing (the row is
// then passed over). A row without heap figures (a run saved before they were kept) meets the heap
// limit: nothing says it does not, and passing it over would drop a setting the reader asked about.
bool AddMisses(const CompareRow& row, const ChooseCriteria& criteria, Candidate& candidate) {
    const auto add = [&](const std::optional<Miss>& miss) {
        if (miss) candidate.misses.push_back(*miss);
    };
    if (criteria.minCompressMBps) {
        const auto speed = SpeedOf(row.sourceBytes, row.compressMBps, row.compress);
        if (!speed) return false;
        add(SpeedMiss(Miss::What::Compress, speed, *criteria.minCompressMBps));
    }
    if (criteria.minDecompressMBps) {
        const auto speed = SpeedOf(row.sourceBytes, row.decompressMBps, row.decompress);
        if (!speed) return false;
        add(SpeedMiss(Miss::What::Decompress, speed, *criteria.minDecompressMBps));
    }
    if (criteria.maxHeapBytes && candidate.peakHeap)
        add(CeilingMiss(Miss::What::Heap, static_cast<double>(*candidate.peakHeap),
                        static_cast<double>(*criteria.maxHeapBytes)));
    if (criteria.maxRatio) {
        if (!row.ratio) return false;
        add(CeilingMiss(Miss::What::Ratio, *row.ratio, *criteria.maxRatio));
    }
    return true;
}

bool Missing(const std::optional<Timing>& timing) { return timing && !timing->interval; }

// Whether a figure the objective or a constraint weighs is read as exact for want of an interval
// (the ratio is exact by nature and does not count).
bool ExactFigure(const CompareRow& row, const ChooseCriteria& criteria) {
    const Objective o = criteria.objective;
    const bool compress = o == Objective::Compress || o == Objective::Link || o == Objective::Cost ||
                          criteria.minCompressMBps.has_value();
    const bool decompress = o == Objective::Decompress || o == Objective::Link || o == Objective::Cost ||
                            criteria.minDecompressMBps.has_value();
    return (compress && Missing(row.compress)) || (decompress && Missing(row.decompress));
}

// Whether the row is weighed at all: not the baseline, not failed, verified, and of the whole
// input when the run has rows of it.
bool Weighed(const CompareRow& row, bool allFilesOnly) {
    if (row.codec == MemcpyCodec().name) return false;
    if (row.failed || !row.verified) return false;
    return !allFilesOnly || row.allFiles;
}

// The candidate of a row, or none when a figure it needs is missing.
std::optional<Candidate> CandidateOf(const std::vector<CompareRow>& rows, std::size_t index,
                                     const ChooseCriteria& criteria) {
    const CompareRow& row = rows[index];
    Candidate candidate;
    candidate.row = index;
    candidate.name = row.codec;
    candidate.endToEnd = EndToEndOf(row, criteria.linkMbps);
    if (criteria.cost) candidate.cost = CostOf(row, *criteria.cost);
    candidate.peakHeap = PeakHeap(row);
    const auto objective = ObjectiveOf(row, candidate, criteria.objective);
    if (!objective || !AddMisses(row, criteria, candidate)) return std::nullopt;
    candidate.objective = *objective;
    return candidate;
}

}  // namespace

std::optional<EndToEnd> EndToEndOf(const CompareRow& row, double linkMbps) {
    if (!(linkMbps > 0) || !row.compress || !row.decompress || !row.compressedBytes) return std::nullopt;
    if (!(row.compress->median > 0) || !(row.decompress->median > 0)) return std::nullopt;
    EndToEnd e;
    e.compress = SecondsOf(*row.compress);
    e.transfer = Exact(static_cast<double>(*row.compressedBytes) * 8 / (linkMbps * 1e6));
    e.decompress = SecondsOf(*row.decompress);
    e.total = Sum({e.compress, e.transfer, e.decompress});
    return e;
}

double RawTransferSeconds(std::int64_t sourceBytes, double linkMbps) {
    return static_cast<double>(sourceBytes) * 8 / (linkMbps * 1e6);
}

std::optional<CostTerms> CostOf(const CompareRow& row, const CostModel& model) {
    if (!row.compress || !row.decompress || !row.ratio || row.sourceBytes <= 0) return std::nullopt;
    CostTerms terms;
    terms.storedGb = *row.ratio * 1000;  // 10^12 source bytes are 1000 GB
    terms.compressCpuSeconds = CpuSecondsOf(row, *row.compress);
    terms.decompressCpuSeconds = CpuSecondsOf(row, *row.decompress);
    terms.storage = Exact(terms.storedGb * model.storagePerGbMonth * model.months);
    const Estimate cpuSeconds = Sum({terms.compressCpuSeconds, Scaled(terms.decompressCpuSeconds, model.reads)});
    terms.cpu = Scaled(cpuSeconds, model.cpuPerCoreHour / 3600);
    terms.transfer = Exact(terms.storedGb * model.transferPerGb * (1 + model.reads));
    terms.total = Sum({terms.storage, terms.cpu, terms.transfer});
    return terms;
}

Choice Choose(const std::vector<CompareRow>& rows, const ChooseCriteria& criteria) {
    Choice choice;
    choice.objective = criteria.objective;
    const bool allFilesOnly = std::any_of(rows.begin(), rows.end(), [](const CompareRow& r) { return r.allFiles; });
    std::vector<std::size_t> weighed;
    // Room for every row in either list: the pages a list does not fill are never touched, and
    // neither list is moved as it grows (on a run of many rows, most of the time taken).
    choice.feasible.reserve(rows.size());
    choice.failed.reserve(rows.size());
    weighed.reserve(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        std::optional<Candidate> candidate;
        if (Weighed(rows[i], allFilesOnly)) candidate = CandidateOf(rows, i, criteria);
        if (!candidate) {
            choice.passedOver.push_back(i);
            continue;
        }
        weighed.push_back(i);
        choice.exactFigures = choice.exactFigures || ExactFigure(rows[i], criteria);
        (candidate->misses.empty() ? choice.feasible : choice.failed).push_back(std::move(*candidate));
    }
    choose_parts::NameCandidates(rows, choice);
    choose_parts::Rank(rows, choice);
    choice.payOffs = choose_parts::PayOffs(rows, weighed, criteria.linkMbps);
    return choice;
}

}  // namespace bb
