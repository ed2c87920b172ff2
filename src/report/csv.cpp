// CSV: one line per row, every figure in its own column.
#include <algorithm>
#include <ostream>

#include "report/columns.h"
#include "report/text.h"

namespace bb::report {
namespace {

std::string Number(const std::optional<double>& v, int decimals) { return v ? Fixed(*v, decimals) : std::string(); }

// fastest, median, p10, p90 and CPU speeds of a phase, then its iterations and heap.
void PhaseFields(std::ostream& out, const CompareRow& row, const std::optional<double>& fastest,
                 const std::optional<Timing>& t, const std::optional<std::int64_t>& heap,
                 const std::optional<CompareRow::Change>& change) {
    out << ',' << Number(fastest, 2);
    out << ',' << (t ? Number(Speed(row.sourceBytes, t->median), 2) : "");
    out << ',' << (t ? Number(Speed(row.sourceBytes, t->p90), 2) : "");
    out << ',' << (t ? Number(Speed(row.sourceBytes, t->p10), 2) : "");
    out << ',' << (t ? Number(Speed(row.sourceBytes, t->cpuMedian), 2) : "");
    out << ',' << (t ? std::to_string(t->iterations) : "");
    out << ',' << (heap ? std::to_string(*heap) : "");
    out << ',' << (change ? Fixed(change->percent, 2) : "") << ','
        << (change ? (change->noise ? "true" : "false") : "");
}

}  // namespace

void WriteCsv(const std::vector<CompareRow>& rows, std::ostream& out) {
    out << "file,codec,source_bytes,compressed_bytes,ratio,compress_mbps,decompress_mbps,verified,level,block_size,"
           "threads,all_files";
    for (const char* phase : {"compress", "decompress"})
        out << ',' << phase << "_fastest_mbps," << phase << "_median_mbps," << phase << "_p10_mbps," << phase
            << "_p90_mbps," << phase << "_cpu_mbps," << phase << "_iterations," << phase << "_heap_bytes," << phase
            << "_change_pct," << phase << "_change_noise";
    out << ",pareto_compress,pareto_decompress";
    // Records, last, so that the columns before them stay where they were.
    const bool records = std::any_of(rows.begin(), rows.end(), [](const CompareRow& r) { return r.records > 0; });
    if (records)
        out << ",records,dict_bytes,compress_records_per_second,decompress_records_per_second,training_records,"
               "training_share,training_seconds";
    out << '\n';
    for (const CompareRow& row : rows) {
        out << CsvField(row.file) << ',' << CsvField(row.codec) << ',' << row.sourceBytes << ','
            << (row.compressedBytes ? std::to_string(*row.compressedBytes) : "") << ',' << Number(row.ratio, 4) << ','
            << Number(row.compressMBps, 2) << ',' << Number(row.decompressMBps, 2) << ','
            << (row.verified ? "true" : "false") << ',' << (row.level ? std::to_string(*row.level) : "") << ','
            << row.blockSize << ',' << row.threads << ',' << (row.allFiles ? "true" : "false");
        PhaseFields(out, row, row.compressMBps, row.compress, row.compressHeap, row.compressChange);
        PhaseFields(out, row, row.decompressMBps, row.decompress, row.decompressHeap, row.decompressChange);
        out << ',' << (row.paretoCompress ? "true" : "false") << ',' << (row.paretoDecompress ? "true" : "false");
        if (records) {
            const auto perSecond = [&](const std::optional<Timing>& t) {
                return t && t->fastest > 0 ? Fixed(static_cast<double>(row.records) / t->fastest, 0) : std::string();
            };
            out << ',' << row.records << ',' << row.dictBytes << ',' << perSecond(row.compress) << ','
                << perSecond(row.decompress) << ',' << (row.training ? std::to_string(row.training->records) : "")
                << ',' << (row.training ? CsvField(row.training->rule) : "") << ','
                << (row.training && row.dictBytes > 0 ? Fixed(row.training->seconds, 6) : "");
        }
        out << '\n';
    }
}

}  // namespace bb::report
