/*
 * Turns measured rows into a table of text. TextColumns looks at the whole set of rows to decide
 * which columns are worth showing, and gives each one a function that makes a cell from one row;
 * RowsGrid then runs those functions over the rows to fill headings, alignment and cells. AddPhase
 * adds the same group of columns for compress and for decompress, told which by pointers to
 * members. The cell functions hold copies of what they need, not references to the rows examined.
 * The small formatters for sizes, intervals and changes also serve other report text.
 */
#include "report/columns.h"

#include <algorithm>
#include <cmath>

#include "bench/row_match.h"
#include "bench/statistics.h"
#include "report/text.h"

namespace bb::report {
namespace {

using Phase = std::optional<Timing> CompareRow::*;

// False for an empty set of rows, so a table without rows keeps only the columns that do not
// depend on a test.
bool AnyRow(const std::vector<CompareRow>& rows, const std::function<bool(const CompareRow&)>& test) {
    return std::any_of(rows.begin(), rows.end(), test);
}

bool AnyPhase(const std::vector<CompareRow>& rows, Phase phase, const std::function<bool(const Timing&)>& test) {
    // A row that lacks the phase counts as not matching, and the test is never handed an absent
    // timing.
    return AnyRow(rows, [&](const CompareRow& r) { return (r.*phase).has_value() && test(*(r.*phase)); });
}

// Whether the phase's CPU time differs from its wall time by more than 5%.
bool CpuDiffers(const Timing& t) { return t.wallMedian > 0 && std::fabs(t.cpuMedian / t.wallMedian - 1) > 0.05; }

// A speed from the phase's seconds, or missing.
std::function<std::string(const CompareRow&)> SpeedCell(Phase phase, double Timing::*seconds,
                                                         const std::string& missing) {
    // Captures by value, so the function keeps its own copy of the missing text after this call
    // returns. The text is shown when the phase was not measured and also when Speed has no
    // answer.
    return [=](const CompareRow& r) {
        const auto& t = r.*phase;
        const auto s = t ? Speed(r.sourceBytes, (*t).*seconds) : std::nullopt;
        return s ? Fixed(*s, 2) : missing;
    };
}

// The headline, its interval, the clock it is of where some row's is CPU time, both clocks'
// medians where they differ, the fastest round, and the change against a baseline.
void AddPhase(std::vector<Column>& columns, const std::vector<CompareRow>& rows, const std::string& missing,
              const char* name, std::optional<double> CompareRow::*speed, Phase phase, bool CompareRow::*tied,
              std::optional<CompareRow::Change> CompareRow::*change) {
    // Where some row is marked, the others leave the mark's room, so that the figures still align.
    const bool marks = AnyRow(rows, [&](const CompareRow& r) { return r.*tied; });
    columns.push_back({std::string(name) + " MB/s", true, [=](const CompareRow& r) {
                           // The headline is a field of the row, separate from the phase's timing,
                           // so it is tested on its own.
                           if (!(r.*speed)) return missing;
                           // The mark is a space and one sign, two places wide, which is why an
                           // unmarked row gets two spaces when some other row in the table is
                           // marked.
                           return Fixed(*(r.*speed), 2) + (r.*tied ? " \xE2\x89\x88" : marks ? "  " : "");
                       }});
    // This cell holds the interval's half-width in percent, or the words IntervalText uses when
    // there is none.
    columns.push_back({"\xC2\xB1%", true, [=](const CompareRow& r) {
                           const auto& t = r.*phase;
                           return t ? IntervalText(*t) : missing;
                       }});
    // One row timed by the CPU clock is enough to bring in the clock and wall columns for the
    // whole table, since the headline column then mixes two kinds of figure.
    const bool cpuHeadline = AnyPhase(rows, phase, [](const Timing& t) { return t.cpuClock; });
    if (cpuHeadline) {
        columns.push_back({"clock", false, [=](const CompareRow& r) {
                               const auto& t = r.*phase;
                               return t ? std::string(ClockText(*t)) : missing;
                           }});
        columns.push_back({std::string(name) + " wall MB/s", true, SpeedCell(phase, &Timing::wallMedian, missing)});
    }
    // The CPU speed appears beside a CPU headline, and also without one when some row's two clocks
    // part by more than 5%: wall 1.00 s and CPU 0.94 s differ by 6% and bring it in.
    if (cpuHeadline || AnyPhase(rows, phase, CpuDiffers))
        columns.push_back({std::string(name) + " CPU MB/s", true, SpeedCell(phase, &Timing::cpuMedian, missing)});
    // This heading does not name the phase, nor do those of the interval, clock and change, so
    // these columns must stay next to the headline they belong to.
    if (AnyPhase(rows, phase, [](const Timing&) { return true; }))
        columns.push_back({"fastest", true, SpeedCell(phase, &Timing::fastest, missing)});
    // A row the earlier run measured at another size says so instead of a change.
    if (AnyRow(rows, [&](const CompareRow& r) { return (r.*change).has_value() || !r.changeNote.empty(); }))
        columns.push_back({"change", true,
                           [=](const CompareRow& r) { return r.*change ? ChangeText(*(r.*change)) : r.changeNote; }});
}

}  // namespace

// Divides by 1024 until the value is below it or the last unit is reached, so sizes past T stay in
// T with a larger number.
std::string SizeText(std::int64_t bytes) {
    static constexpr const char* kUnits[] = {"", "K", "M", "G", "T"};
    double value = static_cast<double>(bytes);
    int unit = 0;
    while (value >= 1024 && unit < 4) value /= 1024, ++unit;
    // Below 1024 the exact count is returned with no unit letter.
    if (unit == 0) return std::to_string(bytes);
    // A value that would show a decimal of zero is printed whole: 4096 gives "4K" and 10280, which
    // is 10.04 K, gives "10K", while 1536 gives "1.5K".
    const bool whole = std::fabs(value - std::round(value)) < 0.05;
    return Fixed(value, whole ? 0 : 1) + kUnits[unit];
}

std::optional<double> Speed(std::int64_t bytes, double seconds) { return MegabytesPerSecond(bytes, seconds); }

// Counts the saved wall times, so a timing without its rounds gives 0 even if its medians are
// present.
std::size_t RoundCount(const Timing& timing) { return timing.wall.size(); }

std::string IntervalText(const Timing& timing) {
    // A precision wins whenever there is one. Otherwise the cell says why the figure stands alone:
    // "n=5, no interval" for five rounds, or plain "no interval" when none were kept.
    if (const auto precision = PrecisionPercent(timing)) return Fixed(*precision, 1);
    const std::size_t rounds = RoundCount(timing);
    return rounds == 0 ? std::string("no interval") : "n=" + std::to_string(rounds) + ", no interval";
}

std::optional<double> IntervalLowSpeed(std::int64_t bytes, const Timing& timing) {
    // The ends swap because speed is the inverse of time: the slowest speed comes from the longest
    // time. For 100 MB in 2.0 to 2.5 s the low speed is 40 MB/s.
    return timing.interval ? Speed(bytes, timing.interval->high) : std::nullopt;
}

std::optional<double> IntervalHighSpeed(std::int64_t bytes, const Timing& timing) {
    // The other end of the same swap: the shortest time gives the highest speed, 50 MB/s for 100
    // MB in 2.0 s.
    return timing.interval ? Speed(bytes, timing.interval->low) : std::nullopt;
}

const char* ClockText(const Timing& timing) { return timing.cpuClock ? "cpu" : "wall"; }

// Failure is tested first, so a failed row reads "failed" whatever its verified flag says.
std::string VerifiedText(const CompareRow& row) { return row.failed ? "failed" : row.verified ? "yes" : "NO"; }

// Built by appending: a literal + a temporary string inserts at the temporary's front, which
// g++ 12 at -O3 misreads as an overlapping copy (-Wrestrict).
// With a margin the change was judged by a test: a real one with its interval ("-12.0% +- 3.0%",
// with a plus-minus sign), else "no difference"; without (a run saved without its rounds) the
// spreads' rule, "~" marking a change within them.
std::string ChangeText(const CompareRow::Change& change) {
    if (change.margin && change.noise) return "no difference";
    // The line above has already returned for noise with a margin, so the tilde can only appear on
    // a change that has none.
    std::string text(change.noise ? "~" : "");
    // A negative number brings its own sign, so only the plus is added here. A change of zero
    // reads "+0.0%".
    if (change.percent >= 0) text += '+';
    text.append(Fixed(change.percent, 1)).append(1, '%');
    if (change.margin) text.append(" \xC2\xB1 ").append(Fixed(*change.margin, 1)).append(1, '%');
    return text;
}

std::optional<double> EndToEndFigure(const CompareRow& row, double linkMbps) { return EndToEndSeconds(row, linkMbps); }

std::string EndToEndCell(const CompareRow& row, double linkMbps, const std::string& missing) {
    const auto seconds = EndToEndFigure(row, linkMbps);
    // No figure from EndToEndFigure means the caller's missing text, with no attempt at a partial
    // sum.
    return seconds ? Significant(*seconds, 4) : missing;
}

std::vector<Column> TextColumns(const std::vector<CompareRow>& rows, const std::string& missing, double linkMbps) {
    // Columns appear in the order they are pushed, and these two are always first.
    std::vector<Column> columns{
        {"file", false, [](const CompareRow& r) { return r.file; }},
        {"codec", false, [](const CompareRow& r) { return r.codec; }},
    };
    // A block size of 0 stands for the source taken in one piece. The column is left out when that
    // holds for every row, and otherwise such rows say "whole".
    if (AnyRow(rows, [](const CompareRow& r) { return r.blockSize > 0; }))
        columns.push_back({"block", true, [](const CompareRow& r) {
                               return r.blockSize > 0 ? SizeText(r.blockSize) : std::string("whole");
                           }});
    // Shown once some row has more than one thread; the single-thread rows then print their 1 as
    // well.
    if (AnyRow(rows, [](const CompareRow& r) { return r.threads > 1; }))
        columns.push_back({"threads", true, [](const CompareRow& r) { return std::to_string(r.threads); }});
    // The flag is kept because it decides two groups of columns: the counts here and the rates
    // further down.
    const bool records = AnyRow(rows, [](const CompareRow& r) { return r.records > 0; });
    if (records) {
        columns.push_back({"records", true, [](const CompareRow& r) { return std::to_string(r.records); }});
        columns.push_back({"dict", true, [](const CompareRow& r) {
                               return r.dictBytes > 0 ? std::to_string(r.dictBytes) : std::string("-");
                           }});
    }
    columns.push_back({"source", true, [](const CompareRow& r) { return std::to_string(r.sourceBytes); }});
    // Sizes and ratio always have a column, whatever the rows hold. The compressed size and the
    // ratio can be absent in a row and then show the missing text.
    columns.push_back({"compressed", true, [=](const CompareRow& r) {
                           return r.compressedBytes ? std::to_string(*r.compressedBytes) : missing;
                       }});
    columns.push_back({"ratio", true, [=](const CompareRow& r) { return r.ratio ? Fixed(*r.ratio, 4) : missing; }});
    // The five pointers must all belong to the same phase; a mixed set would compile and put one
    // phase's marks or changes beside the other's speed.
    AddPhase(columns, rows, missing, "compress", &CompareRow::compressMBps, &CompareRow::compress,
             &CompareRow::tiedCompress, &CompareRow::compressChange);
    AddPhase(columns, rows, missing, "decompress", &CompareRow::decompressMBps, &CompareRow::decompress,
             &CompareRow::tiedDecompress, &CompareRow::decompressChange);
    // A link speed of 0 or less means none was given, so there is no time end to end to show.
    if (linkMbps > 0)
        columns.push_back(
            {"end to end s", true, [=](const CompareRow& r) { return EndToEndCell(r, linkMbps, missing); }});
    // Records: how many a second, and the time of one, at the fastest iteration.
    if (records) {
        const auto perSecond = [=](const std::optional<Timing>& t, const CompareRow& r) {
            // The test on the fastest time keeps a zero reading from being a divisor. For 10000
            // records in 0.5 s the cell reads 20000.
            return t && t->fastest > 0 ? Fixed(static_cast<double>(r.records) / t->fastest, 0) : missing;
        };
        const auto micros = [=](const std::optional<Timing>& t, const CompareRow& r) {
            // Here the record count is the divisor and is what must be above zero. The factor 1e6
            // turns seconds into microseconds: 0.5 s over 10000 records gives 50.00.
            return t && r.records > 0 ? Fixed(t->fastest / static_cast<double>(r.records) * 1e6, 2) : missing;
        };
        // The cell function copies the helper, and with it the missing text, so it stays valid
        // after this function returns.
        columns.push_back({"compress rec/s", true, [=](const CompareRow& r) { return perSecond(r.compress, r); }});
        columns.push_back({"decompress rec/s", true, [=](const CompareRow& r) { return perSecond(r.decompress, r); }});
        columns.push_back({"\xC2\xB5s/rec c/d", true,
                           [=](const CompareRow& r) { return micros(r.compress, r) + "/" + micros(r.decompress, r); }});
    }
    // How many timed iterations each figure stands on.
    if (AnyRow(rows, [](const CompareRow& r) { return r.compress || r.decompress; }))
        columns.push_back({"n c/d", true, [=](const CompareRow& r) {
                           // A row with neither phase shows the missing text once. With just one
                           // phase measured, the other side of the slash shows it.
                           if (!r.compress && !r.decompress) return missing;
                           const auto count = [&](const std::optional<Timing>& t) {
                               return t ? std::to_string(t->iterations) : missing;
                           };
                           return count(r.compress) + "/" + count(r.decompress);
                       }});
    if (AnyRow(rows, [](const CompareRow& r) { return r.compressHeap || r.decompressHeap; }))
        columns.push_back({"heap c/d", true, [=](const CompareRow& r) {
                               // Follows the same rule as the iteration counts: one missing text
                               // when both heaps are absent, else a pair.
                               if (!r.compressHeap && !r.decompressHeap) return missing;
                               return (r.compressHeap ? SizeText(*r.compressHeap) : missing) + "/" +
                                      (r.decompressHeap ? SizeText(*r.decompressHeap) : missing);
                           }});
    columns.push_back({"verified", false, [](const CompareRow& r) { return VerifiedText(r); }});
    if (AnyRow(rows, [](const CompareRow& r) { return r.paretoCompress || r.paretoDecompress; }))
        columns.push_back({"front", false, [](const CompareRow& r) {
                               // Reads "c", "d" or "cd" by the fronts the row is on; a row on
                               // neither gets an empty cell, not the missing text.
                               return std::string(r.paretoCompress ? "c" : "") + (r.paretoDecompress ? "d" : "");
                           }});
    return columns;
}

// Explains only what the table really shows, using the same flags that AddPhase tests for its mark
// and its clock column. If those tests change, these must follow. With nothing to explain the list
// is empty.
std::vector<std::string> RowsLegend(const std::vector<CompareRow>& rows) {
    std::vector<std::string> legend;
    if (AnyRow(rows, [](const CompareRow& r) { return r.tiedCompress || r.tiedDecompress; }))
        legend.push_back("\xE2\x89\x88: cannot be told apart from the fastest row of its file in that phase.");
    const auto cpu = [](const std::optional<Timing>& t) { return t && t->cpuClock; };
    if (AnyRow(rows, [&](const CompareRow& r) { return cpu(r.compress) || cpu(r.decompress); }))
        legend.push_back(
            "clock cpu: the machine was busy, so the figure is the median of CPU time per thread; wall MB/s is "
            "the wall clock's median of the same rounds.");
    return legend;
}

Grid RowsGrid(const std::vector<CompareRow>& rows, double linkMbps) {
    // The columns are chosen once from all the rows, so every line of the grid has the same number
    // of cells.
    const std::vector<Column> columns = TextColumns(rows, "-", linkMbps);
    Grid grid;
    for (const Column& c : columns) {
        grid.headings.push_back(c.heading);
        // Pushed together with the heading, so both lists share the column's index.
        grid.right.push_back(c.right);
    }
    for (const CompareRow& row : rows) {
        // The reference is used up before the next emplace_back, which may move the rows and leave
        // it dangling.
        std::vector<std::string>& cells = grid.rows.emplace_back();
        // Cells are made in column order, which is what ties them to the headings and alignment
        // above.
        for (const Column& c : columns) cells.push_back(c.cell(row));
    }
    return grid;
}

}  // namespace bb::report
