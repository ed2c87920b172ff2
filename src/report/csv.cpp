// CSV: one line per row, every figure in its own column.
#include <algorithm>
#include <ostream>

#include "report/columns.h"
#include "report/runs.h"
#include "report/sample_text.h"
#include "report/text.h"
#include "report/writers.h"

namespace bb::report {
namespace {

std::string Number(const std::optional<double>& v, int decimals) { return v ? Fixed(*v, decimals) : std::string(); }

// fastest, median (the headline), p10, p90 and CPU speeds of a phase, then its iterations and heap.
void PhaseFields(std::ostream& out, const CompareRow& row, const std::optional<Timing>& t,
                 const std::optional<std::int64_t>& heap, const std::optional<CompareRow::Change>& change) {
    out << ',' << (t ? Number(Speed(row.sourceBytes, t->fastest), 2) : "");
    out << ',' << (t ? Number(Speed(row.sourceBytes, t->median), 2) : "");
    out << ',' << (t ? Number(Speed(row.sourceBytes, t->p90), 2) : "");
    out << ',' << (t ? Number(Speed(row.sourceBytes, t->p10), 2) : "");
    out << ',' << (t ? Number(Speed(row.sourceBytes, t->cpuMedian), 2) : "");
    out << ',' << (t ? std::to_string(t->iterations) : "");
    out << ',' << (heap ? std::to_string(*heap) : "");
    out << ',' << (change ? Fixed(change->percent, 2) : "") << ','
        << (change ? (change->noise ? "true" : "false") : "");
}

// What the headline stands on, after the columns older files had: its clock, the wall clock's
// median beside it, its 95% interval in MB/s and as +- percent, the rounds, the tie with the
// file's fastest, and the margin of the change.
void StatisticsFields(std::ostream& out, const CompareRow& row, const std::optional<Timing>& t, bool tied,
                      const std::optional<CompareRow::Change>& change) {
    if (t)
        out << ',' << ClockText(*t) << ',' << Number(Speed(row.sourceBytes, t->wallMedian), 2) << ','
            << Number(IntervalLowSpeed(row.sourceBytes, *t), 2) << ','
            << Number(IntervalHighSpeed(row.sourceBytes, *t), 2) << ',' << Number(PrecisionPercent(*t), 2) << ','
            << RoundCount(*t);
    else
        out << ",,,,,,";
    out << ',' << (tied ? "true" : "false") << ',' << (change && change->margin ? Fixed(*change->margin, 2) : "");
}

// The whole input's estimate over a sample: its ratio with the interval's ends, the whole input's
// bytes and their estimated compressed size; empty fields for a row without.
constexpr const char* kEstimateColumns = ",est_ratio,est_ratio_low,est_ratio_high,est_whole_bytes,est_whole_compressed";
std::string EstimateFields(const CompareRow& row) {
    if (!row.estimate) return ",,,,,";
    const SampleEstimate& e = *row.estimate;
    // Appended: g++ 12 at -O3 misreads "," + a temporary as an overlapping copy (-Wrestrict).
    std::string fields;
    for (const std::string& field : {Fixed(e.ratio, 6), Fixed(e.low, 6), Fixed(e.high, 6), std::to_string(e.wholeBytes),
                                     Fixed(e.ratio * static_cast<double>(e.wholeBytes), 0)})
        fields.append(1, ',').append(field);
    return fields;
}

// Seconds end to end over the link: empty without a link or the figures.
std::string EndToEndField(const CompareRow& row, double linkMbps) {
    const auto seconds = EndToEndFigure(row, linkMbps);
    return seconds ? Significant(*seconds, 6) : std::string();
}

void WriteOneRun(const std::vector<CompareRow>& rows, double linkMbps, std::ostream& out) {
    out << "file,codec,source_bytes,compressed_bytes,ratio,compress_mbps,decompress_mbps,verified,level,block_size,"
           "threads,all_files";
    for (const char* phase : {"compress", "decompress"})
        out << ',' << phase << "_fastest_mbps," << phase << "_median_mbps," << phase << "_p10_mbps," << phase
            << "_p90_mbps," << phase << "_cpu_mbps," << phase << "_iterations," << phase << "_heap_bytes," << phase
            << "_change_pct," << phase << "_change_noise";
    out << ",pareto_compress,pareto_decompress,round_group";
    for (const char* phase : {"compress", "decompress"})
        out << ',' << phase << "_clock," << phase << "_wall_mbps," << phase << "_interval_low_mbps," << phase
            << "_interval_high_mbps," << phase << "_precision_pct," << phase << "_rounds," << phase
            << "_tied_fastest," << phase << "_change_margin_pct";
    // Records, last, so that the columns before them stay where they were (the batch, added later,
    // after them).
    const bool records = std::any_of(rows.begin(), rows.end(), [](const CompareRow& r) { return r.records > 0; });
    if (records)
        out << ",records,dict_bytes,compress_records_per_second,decompress_records_per_second,training_records,"
               "training_share,training_seconds,batch";
    // With a link, the time end to end over it.
    if (linkMbps > 0) out << ",end_to_end_s";
    const bool estimates = AnyEstimate(rows);
    if (estimates) out << kEstimateColumns;
    // A row the baseline measured at another size says so, after every other column.
    const bool notes = std::any_of(rows.begin(), rows.end(), [](const CompareRow& r) { return !r.changeNote.empty(); });
    if (notes) out << ",change_note";
    out << '\n';
    for (const CompareRow& row : rows) {
        out << CsvField(row.file) << ',' << CsvField(row.codec) << ',' << row.sourceBytes << ','
            << (row.compressedBytes ? std::to_string(*row.compressedBytes) : "") << ',' << Number(row.ratio, 4) << ','
            << Number(row.compressMBps, 2) << ',' << Number(row.decompressMBps, 2) << ','
            << (row.verified ? "true" : "false") << ',' << (row.level ? std::to_string(*row.level) : "") << ','
            << row.blockSize << ',' << row.threads << ',' << (row.allFiles ? "true" : "false");
        PhaseFields(out, row, row.compress, row.compressHeap, row.compressChange);
        PhaseFields(out, row, row.decompress, row.decompressHeap, row.decompressChange);
        out << ',' << (row.paretoCompress ? "true" : "false") << ',' << (row.paretoDecompress ? "true" : "false")
            << ',' << row.roundGroup;
        StatisticsFields(out, row, row.compress, row.tiedCompress, row.compressChange);
        StatisticsFields(out, row, row.decompress, row.tiedDecompress, row.decompressChange);
        if (records) {
            const auto perSecond = [&](const std::optional<Timing>& t) {
                return t && t->fastest > 0 ? Fixed(static_cast<double>(row.records) / t->fastest, 0) : std::string();
            };
            out << ',' << row.records << ',' << row.dictBytes << ',' << perSecond(row.compress) << ','
                << perSecond(row.decompress) << ',' << (row.training ? std::to_string(row.training->records) : "")
                << ',' << (row.training ? CsvField(row.training->rule) : "") << ','
                << (row.training && row.dictBytes > 0 ? Fixed(row.training->seconds, 6) : "") << ',' << row.batch;
        }
        if (linkMbps > 0) out << ',' << EndToEndField(row, linkMbps);
        if (estimates) out << EstimateFields(row);
        if (notes) out << ',' << CsvField(row.changeNote);
        out << '\n';
    }
}

// Of several runs: one line per row and run that has it.
void WriteSeveralRuns(const RunsTable& table, const std::vector<double>& links, std::ostream& out) {
    out << "file,source_bytes,codec,level,block_size,threads,in_every_run,run,label,ratio,compress_mbps,"
           "compress_change_pct,compress_change_noise,decompress_mbps,decompress_change_pct,decompress_change_noise";
    // What each headline stands on, after the columns older files had, so that they stay where they were.
    for (const char* phase : {"compress", "decompress"})
        out << ',' << phase << "_interval_low_mbps," << phase << "_interval_high_mbps," << phase << "_precision_pct,"
            << phase << "_rounds," << phase << "_clock";
    const bool endToEnd = GroupColumns(links) == 4;
    if (endToEnd) out << ",end_to_end_s";
    bool estimates = false;
    for (const auto* lines : {&table.shared, &table.partial})
        for (const RunsTable::Line& line : *lines)
            for (const auto& cell : line.cells) estimates = estimates || (cell && cell->estimate);
    if (estimates) out << kEstimateColumns;
    // A row the first run measured at another size says so, after every other column.
    bool notes = false;
    for (const auto* lines : {&table.shared, &table.partial})
        for (const RunsTable::Line& line : *lines)
            for (const auto& cell : line.cells) notes = notes || (cell && !cell->changeNote.empty());
    out << (notes ? ",change_note\n" : "\n");
    const auto change = [](const std::optional<CompareRow::Change>& c) {
        return c ? Fixed(c->percent, 2) + "," + (c->noise ? "true" : "false") : std::string(",");
    };
    const auto number = [](const std::optional<double>& v, int d) { return v ? Fixed(*v, d) : std::string(); };
    // The headline's interval, rounds and clock, as the one-run columns give them.
    const auto stands = [&](const CompareRow& cell, const std::optional<Timing>& t) {
        std::string s;
        if (!t) return s + ",,,,,";
        return s.append(1, ',')
            .append(number(IntervalLowSpeed(cell.sourceBytes, *t), 2))
            .append(1, ',')
            .append(number(IntervalHighSpeed(cell.sourceBytes, *t), 2))
            .append(1, ',')
            .append(number(PrecisionPercent(*t), 2))
            .append(1, ',')
            .append(std::to_string(RoundCount(*t)))
            .append(1, ',')
            .append(ClockText(*t));
    };
    for (const auto* lines : {&table.shared, &table.partial})
        for (const RunsTable::Line& line : *lines)
            for (std::size_t r = 0; r < line.cells.size(); ++r) {
                if (!line.cells[r]) continue;
                const CompareRow& cell = *line.cells[r];
                out << CsvField(line.key.file) << ',' << line.key.sourceBytes << ',' << CsvField(line.key.codec) << ','
                    << (line.key.level ? std::to_string(*line.key.level) : "") << ',' << cell.blockSize << ','
                    << cell.threads << ',' << (lines == &table.shared ? "true" : "false") << ',' << r + 1 << ','
                    << CsvField(table.labels[r]) << ',' << number(cell.ratio, 4) << ',' << number(cell.compressMBps, 2)
                    << ',' << change(cell.compressChange) << ',' << number(cell.decompressMBps, 2) << ','
                    << change(cell.decompressChange) << stands(cell, cell.compress) << stands(cell, cell.decompress);
                if (endToEnd) out << ',' << EndToEndField(cell, links[r]);
                if (estimates) out << EstimateFields(cell);
                if (notes) out << ',' << CsvField(cell.changeNote);
                out << '\n';
            }
}

}  // namespace
}  // namespace bb::report

namespace bb {

void WriteCsvText(const RunsTable& table, const std::vector<CompareRun>& runs, std::ostream& out,
                  const ChooseCriteria* criteria) {
    if (IsOneRun(table)) report::WriteOneRun(GroupRows(table, 0), LinkOf(runs[table.runOf[0]], criteria), out);
    else report::WriteSeveralRuns(table, GroupLinks(table, runs, criteria), out);
}

}  // namespace bb
