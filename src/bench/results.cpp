/*
 * Turns measured rows into the finished table and words the messages around a run. FinishRows
 * drives the first part: it changes the rows in place through steps whose order matters, with
 * SortRows last. The text functions keep no state and build their strings from their arguments;
 * DurationText also supplies the times inside LongRunText.
 */
#include "bench/results.h"

#include <algorithm>
#include <iomanip>
#include <sstream>
#include <thread>

#include "bench/estimate.h"
#include "bench/row_match.h"
#include "bench/summary.h"

namespace bb {

unsigned MaxThreads() {
    // hardware_concurrency may not know (0): one processor is assumed.
    return std::min(kThreadsCap, std::max(1u, std::thread::hardware_concurrency()) * 4);
}

void SortRows(std::vector<CompareRow>& rows, SortKey key) {
    if (key == SortKey::None) return;
    // Larger values sort first, so the ratio is negated: 0.3 and 0.5 become -0.3 and -0.5, and 0.3
    // leads. Speeds are used as they are.
    const auto value = [key](const CompareRow& r) -> std::optional<double> {
        if (key == SortKey::Ratio) return r.ratio ? std::optional<double>(-*r.ratio) : std::nullopt;
        return key == SortKey::Compress ? r.compressMBps : r.decompressMBps;
    };
    std::stable_sort(rows.begin(), rows.end(), [&](const CompareRow& a, const CompareRow& b) {
        if (a.allFiles != b.allFiles) return !a.allFiles;
        const auto va = value(a), vb = value(b);
        // Two rows without the figure compare equal both ways, as a strict ordering needs; the
        // stable sort then keeps their order.
        if (!va || !vb) return va.has_value() && !vb.has_value();
        return *va > *vb;
    });
}

void FinishRows(std::vector<CompareRow>& rows, const std::vector<CompareRow>& baseline, SortKey sort,
                std::span<const Stratum> strata, std::uint64_t seed) {
    // The added rows must exist before the later steps so that these see them too. ApplyBaseline
    // can throw on repeated keys, which leaves rows extended and marked but not sorted.
    AppendAllFilesRows(rows);
    if (!strata.empty()) EstimateRows(rows, strata, seed);
    MarkParetoFront(rows);
    MarkTies(rows);
    if (!baseline.empty()) ApplyBaseline(rows, baseline);
    SortRows(rows, sort);
}

std::string StepFailedText(std::string_view codec, std::string_view phase, const std::string& message) {
    std::string text(codec);
    text.append(" ").append(phase).append(" failed: ").append(message);
    return text;
}

std::string MismatchText(std::string_view codec, const std::string& detail) {
    std::string text(codec);
    text.append(": restored bytes differ from the source ").append(detail);
    return text;
}

std::string IdleThreadsText(std::int64_t blocks, unsigned threads) {
    if (blocks == 1)
        return "one block runs on one thread; give --block SIZE to use " + std::to_string(threads) + " threads";
    std::string text = std::to_string(blocks);
    text.append(" blocks keep ").append(std::to_string(blocks)).append(" of ").append(std::to_string(threads));
    text.append(" threads busy");
    return text;
}

std::string WholeFileHeldText(std::int64_t bytes) {
    return "measured whole, as one block, so all " + BytesText(bytes) +
           " of it is held in memory with its compressed and restored copies; give --block SIZE to read it a "
           "segment at a time";
}

// The unit is chosen before rounding: 89.6 gives "90 s", 90 gives "2 min" and 5400 gives "1.5 h".
std::string DurationText(double seconds) {
    std::ostringstream out;
    if (seconds < 90) out << static_cast<long long>(seconds + 0.5) << " s";
    else if (seconds < 5400) out << static_cast<long long>(seconds / 60 + 0.5) << " min";
    else out << std::fixed << std::setprecision(1) << seconds / 3600 << " h";
    return out.str();
}

std::string LongRunText(const RunEstimate& estimate, std::string_view shownFile) {
    const RunEstimate::Longest& step = estimate.longest;
    std::string text = "this run will take about " + DurationText(estimate.seconds) + "; ";
    // "most of it" needs at least half of the whole estimate: 300 of 600 seconds qualifies, 299
    // does not.
    text.append(step.seconds * 2 >= estimate.seconds ? "most of it " : "the longest part ");
    text.append(step.codec).append(1, ' ').append(step.phase).append(" on ").append(shownFile);
    return text.append(" (about ").append(DurationText(step.seconds)).append(")");
}

}  // namespace bb
