// JSON: an object with what was measured on and the rows, every figure with its spread.
#include <algorithm>
#include <cstdio>
#include <ostream>

#include "report/columns.h"
#include "report/formats.h"
#include "report/json_sample.h"
#include "report/text.h"
#include "report/writers.h"

namespace bb::report {
namespace {

std::string Number(const std::optional<double>& v, int decimals) {
    return v ? Fixed(*v, decimals) : std::string("null");
}

// Seconds are what the speeds and changes are read back from, so they keep twelve significant
// digits: their rounding then stays far below that of any figure written beside them.
std::string Seconds(double seconds) {
    char buffer[32];
    const int n = std::snprintf(buffer, sizeof buffer, "%.11e", seconds);
    return std::string(buffer, n > 0 ? std::min<std::size_t>(static_cast<std::size_t>(n), sizeof buffer - 1) : 0);
}

// The row's speed of a phase as the reader takes it back: of the median when the phase has its
// rounds, of the fastest when it was saved without them; the row's own figure without a timing.
std::optional<double> Headline(const CompareRow& row, const std::optional<double>& speed,
                               const std::optional<Timing>& t) {
    if (!t) return speed;
    return Speed(row.sourceBytes, t->wall.empty() ? t->fastest : t->median);
}

// Each round's seconds per iteration, to six significant digits: far finer than rounds differ by,
// and a tenth of the length of a figure written to be read back exactly.
std::string RoundList(const std::vector<double>& figures) {
    std::string s = "[";
    char buffer[32];
    for (std::size_t i = 0; i < figures.size(); ++i) {
        const int n = std::snprintf(buffer, sizeof buffer, "%.6g", figures[i]);
        s.append(i == 0 ? "" : ", ").append(buffer, n > 0 ? std::min<std::size_t>(static_cast<std::size_t>(n), 31) : 0);
    }
    return s + "]";
}

std::string Phase(const CompareRow& row, const std::optional<Timing>& t, const std::optional<std::int64_t>& heap,
                  const std::optional<CompareRow::Change>& change) {
    if (!t) return "null";
    const auto speed = [&](double seconds) { return Number(Speed(row.sourceBytes, seconds), 2); };
    // Not through an optional: g++ 12 at -O3 takes its unset value for an uninitialized read.
    const std::string low = t->interval ? Seconds(t->interval->low) : std::string("null");
    const std::string high = t->interval ? Seconds(t->interval->high) : std::string("null");
    // The headline is the median of the clock named; speed falls as time rises, so the low end of
    // a speed's interval (and its 10th percentile) is of the high end of the time's, and back. A
    // phase without its rounds (of a run saved before they were kept) names no clock: its
    // headline stays its fastest.
    std::string s = t->wall.empty() ? std::string("{") : std::string("{\"clock\": \"") + ClockText(*t) + "\", ";
    s += "\"median_mbps\": " + speed(t->median) +
         ", \"interval_low_mbps\": " + Number(IntervalLowSpeed(row.sourceBytes, *t), 2) +
         ", \"interval_high_mbps\": " + Number(IntervalHighSpeed(row.sourceBytes, *t), 2) +
         ", \"precision_pct\": " + Number(PrecisionPercent(*t), 2) + ", \"wall_mbps\": " + speed(t->wallMedian) +
         ", \"cpu_mbps\": " + speed(t->cpuMedian) + ", \"fastest_mbps\": " + speed(t->fastest) +
         ", \"p10_mbps\": " + speed(t->p90) + ", \"p90_mbps\": " + speed(t->p10) +
         ", \"median_seconds\": " + Seconds(t->median) + ", \"interval_low_seconds\": " + low +
         ", \"interval_high_seconds\": " + high + ", \"wall_seconds\": " + Seconds(t->wallMedian) +
         ", \"cpu_seconds\": " + Seconds(t->cpuMedian) + ", \"fastest_seconds\": " + Seconds(t->fastest) +
         ", \"p10_seconds\": " + Seconds(t->p10) + ", \"p90_seconds\": " + Seconds(t->p90) +
         ", \"iterations\": " + std::to_string(t->iterations) + ", \"round_count\": " + std::to_string(RoundCount(*t)) +
         ", \"heap_bytes\": " + (heap ? std::to_string(*heap) : "null");
    if (change) {
        s += ", \"change_pct\": " + Fixed(change->percent, 2) +
             ", \"change_noise\": " + (change->noise ? "true" : "false");
        if (change->margin) s += ", \"change_margin_pct\": " + Fixed(*change->margin, 2);
    }
    if (!t->wall.empty())
        s += ", \"rounds\": {\"wall\": " + RoundList(t->wall) + ", \"cpu\": " + RoundList(t->cpu) + "}";
    return s + "}";
}

void WriteMachine(const MachineInfo& m, std::ostream& out) {
    out << "  \"machine\": {\"cpu\": " << JsonQuoted(m.cpu) << ", \"cores\": " << m.cores
        << ", \"governor\": " << JsonQuoted(m.governor) << ", \"kernel\": " << JsonQuoted(m.kernel)
        << ", \"compiler\": " << JsonQuoted(m.compiler) << ", \"load_average\": " << Fixed(m.loadAverage, 2);
    if (m.clockNs) out << ", \"clock_ns\": " << Fixed(*m.clockNs, 1);
    if (m.handoffNs) out << ", \"handoff_ns\": " << Fixed(*m.handoffNs, 1);
    if (!m.label.empty()) out << ", \"label\": " << JsonQuoted(m.label);
    out << "},\n"
        << "  \"libraries\": {";
    for (std::size_t i = 0; i < m.libraries.size(); ++i)
        out << (i == 0 ? "" : ", ") << JsonQuoted(m.libraries[i].first) << ": " << JsonQuoted(m.libraries[i].second);
    out << "},\n";
}

// Only rows over records carry these: how many, the dictionary, how many were joined per piece,
// and what trained it, so that the held-out measurement can be repeated.
std::string RecordFields(const CompareRow& row) {
    if (row.records <= 0) return {};
    std::string s = ", \"records\": ";
    s.append(std::to_string(row.records)).append(", \"dict_bytes\": ").append(std::to_string(row.dictBytes));
    s.append(", \"batch\": ").append(std::to_string(row.batch));
    const auto perSecond = [&](const std::optional<Timing>& t) {
        return t && t->fastest > 0 ? Fixed(static_cast<double>(row.records) / t->fastest, 0) : std::string("null");
    };
    s.append(", \"compress_records_per_second\": ").append(perSecond(row.compress));
    s.append(", \"decompress_records_per_second\": ").append(perSecond(row.decompress));
    if (!row.training) return s;
    const RecordTraining& t = *row.training;
    s.append(", \"training_records\": ").append(std::to_string(t.records));
    s.append(", \"training_share\": ").append(JsonQuoted(t.rule));
    if (row.dictBytes > 0) s.append(", \"training_seconds\": ").append(Fixed(t.seconds, 6));
    if (!t.files.empty()) {
        s.append(", \"training_files\": [");
        for (std::size_t i = 0; i < t.files.size(); ++i) s.append(i == 0 ? "" : ", ").append(JsonQuoted(t.files[i]));
        s.append(1, ']');
    }
    return s;
}

// Only a row the earlier run measured at another size carries it, last.
std::string NoteField(const CompareRow& row) {
    return row.changeNote.empty() ? std::string() : ", \"change_note\": " + JsonQuoted(row.changeNote);
}

// --time as it was given: 0.1 stays "0.1".
std::string AsGiven(double seconds) {
    char buffer[32];
    const int n = std::snprintf(buffer, sizeof buffer, "%.15g", seconds);
    return std::string(buffer, n > 0 ? std::min<std::size_t>(static_cast<std::size_t>(n), sizeof buffer - 1) : 0);
}

void WriteSettings(const RunSettings& s, std::ostream& out) {
    out << "  \"run\": {\"date\": " << JsonQuoted(s.date) << ", \"command_line\": " << JsonQuoted(s.commandLine)
        << ", \"time_seconds\": " << AsGiven(s.minSeconds) << ", \"loops\": " << s.minLoops
        << ", \"pin_cpu\": " << (s.pinCpu ? std::to_string(*s.pinCpu) : "null");
    // Only a run that asked for a precision has them: a run from before, read and written again,
    // stays as it was.
    if (s.precision > 0)
        out << ", \"precision_percent\": " << AsGiven(s.precision * 100)
            << ", \"max_time_seconds\": " << AsGiven(s.maxSeconds);
    if (s.linkMbps > 0) out << ", \"link_mbps\": " << AsGiven(s.linkMbps);
    out << json_fields::SampleSettingsJson(s) << "},\n";
}

// Of one run: the document ReadCompareRun reads back.
void WriteOneRun(const std::vector<CompareRow>& rows, const MachineInfo* machine, const RunSettings* settings,
                 std::ostream& out) {
    out << "{\n  \"schema\": " << kJsonSchema << ",\n";
    if (settings != nullptr) WriteSettings(*settings, out);
    if (machine != nullptr) WriteMachine(*machine, out);
    out << "  \"rows\": [";
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const CompareRow& row = rows[i];
        out << (i == 0 ? "\n    " : ",\n    ") << "{\"file\": " << JsonQuoted(row.file)
            << ", \"codec\": " << JsonQuoted(row.codec)
            << ", \"level\": " << (row.level ? std::to_string(*row.level) : "null")
            << ", \"block_size\": " << row.blockSize << ", \"threads\": " << row.threads
            << ", \"all_files\": " << (row.allFiles ? "true" : "false") << ", \"source_bytes\": " << row.sourceBytes
            << ", \"compressed_bytes\": " << (row.compressedBytes ? std::to_string(*row.compressedBytes) : "null")
            << ", \"ratio\": " << Number(row.ratio, 4)
            << ", \"compress_mbps\": " << Number(Headline(row, row.compressMBps, row.compress), 2)
            << ", \"decompress_mbps\": " << Number(Headline(row, row.decompressMBps, row.decompress), 2)
            << ", \"verified\": " << (row.verified ? "true" : "false")
            << ", \"pareto_compress\": " << (row.paretoCompress ? "true" : "false")
            << ", \"pareto_decompress\": " << (row.paretoDecompress ? "true" : "false")
            << ", \"round_group\": " << row.roundGroup
            << ", \"tied_compress\": " << (row.tiedCompress ? "true" : "false")
            << ", \"tied_decompress\": " << (row.tiedDecompress ? "true" : "false") << RecordFields(row)
            << ", \"compress\": " << Phase(row, row.compress, row.compressHeap, row.compressChange)
            << ", \"decompress\": " << Phase(row, row.decompress, row.decompressHeap, row.decompressChange)
            << json_fields::RowSampleJson(row) << NoteField(row) << '}';
    }
    out << (rows.empty() ? "]\n}\n" : "\n  ]\n}\n");
}


std::string JsonChange(const std::optional<CompareRow::Change>& change) {
    if (!change) return "null";
    std::string s = "{\"percent\": " + Fixed(change->percent, 2) + ", \"noise\": " + (change->noise ? "true" : "false");
    if (change->margin) s += ", \"margin\": " + Fixed(*change->margin, 2);
    return s + "}";
}

// A cell's headline of a phase with what it stands on, as the one-run rows give it.
std::string CellHeadline(const CompareRow& cell, const char* phase, const std::optional<double>& speed,
                         const std::optional<Timing>& t) {
    const std::string p = std::string(", \"") + phase;
    std::string s = p + "_mbps\": " + Number(speed, 2);
    if (!t) return s;
    return s + p + "_interval_low_mbps\": " + Number(IntervalLowSpeed(cell.sourceBytes, *t), 2) + p +
           "_interval_high_mbps\": " + Number(IntervalHighSpeed(cell.sourceBytes, *t), 2) + p +
           "_precision_pct\": " + Number(PrecisionPercent(*t), 2) + p + "_rounds\": " + std::to_string(RoundCount(*t)) +
           p + "_clock\": \"" + ClockText(*t) + "\"";
}

// Of several runs: the runs, then per row a cell per run.
void WriteSeveralRuns(const RunsTable& table, const std::vector<CompareRun>& runs, std::ostream& out) {
    out << "{\n  \"runs\": [";
    for (std::size_t r = 0; r < table.labels.size(); ++r) {
        const CompareRun& run = runs[table.runOf[r]];
        const MachineInfo& m = run.machine;
        out << (r == 0 ? "\n    " : ",\n    ") << "{\"label\": " << JsonQuoted(table.labels[r])
            << ", \"file\": " << JsonQuoted(run.name);
        if (run.settings && run.settings->linkMbps > 0) out << ", \"link_mbps\": " << AsGiven(run.settings->linkMbps);
        if (run.hasMachine)
            out << ", \"machine\": {\"cpu\": " << JsonQuoted(m.cpu) << ", \"cores\": " << m.cores
                << ", \"governor\": " << JsonQuoted(m.governor) << ", \"kernel\": " << JsonQuoted(m.kernel)
                << ", \"compiler\": " << JsonQuoted(m.compiler) << "}";
        out << "}";
    }
    out << "\n  ],\n  \"rows\": [";
    bool firstLine = true;
    for (const auto* lines : {&table.shared, &table.partial}) {
        for (const RunsTable::Line& line : *lines) {
            out << (firstLine ? "\n    " : ",\n    ") << "{\"file\": " << JsonQuoted(line.key.file)
                << ", \"source_bytes\": " << line.key.sourceBytes << ", \"codec\": " << JsonQuoted(line.key.codec)
                << ", \"level\": " << (line.key.level ? std::to_string(*line.key.level) : "null")
                << ", \"block_size\": " << (table.vary == Vary::Block ? "null" : std::to_string(line.key.blockSize))
                << ", \"threads\": " << (table.vary == Vary::Threads ? "null" : std::to_string(line.key.threads))
                << ", \"in_every_run\": " << (lines == &table.shared ? "true" : "false") << ", \"runs\": [";
            firstLine = false;
            for (std::size_t r = 0; r < line.cells.size(); ++r) {
                const auto& cell = line.cells[r];
                out << (r == 0 ? "" : ", ");
                if (!cell) {
                    out << "null";
                    continue;
                }
                out << "{";
                if (table.vary == Vary::Block) out << "\"block_size\": " << cell->blockSize << ", ";
                if (table.vary == Vary::Threads) out << "\"threads\": " << cell->threads << ", ";
                out << "\"ratio\": " << Number(cell->ratio, 4)
                    << CellHeadline(*cell, "compress", cell->compressMBps, cell->compress)
                    << CellHeadline(*cell, "decompress", cell->decompressMBps, cell->decompress)
                    << ", \"compress_change\": " << JsonChange(cell->compressChange)
                    << ", \"decompress_change\": " << JsonChange(cell->decompressChange) << NoteField(*cell) << "}";
            }
            out << "]}";
        }
    }
    out << (firstLine ? "]\n}\n" : "\n  ]\n}\n");
}

}  // namespace
}  // namespace bb::report

namespace bb {

void WriteJsonText(const RunsTable& table, const std::vector<CompareRun>& runs, std::ostream& out) {
    if (!IsOneRun(table)) return report::WriteSeveralRuns(table, runs, out);
    const CompareRun& run = runs[table.runOf[0]];
    report::WriteOneRun(GroupRows(table, 0), run.hasMachine ? &run.machine : nullptr,
                        run.settings ? &*run.settings : nullptr, out);
}

}  // namespace bb
