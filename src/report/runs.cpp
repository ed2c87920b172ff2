// Several runs side by side, in the text formats and as an HTML page.
#include "report/runs.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <ostream>

#include "core/error.h"
#include "report/columns.h"
#include "report/html.h"
#include "report/text.h"

namespace bb {

std::string RunLabel(const CompareRun& run) {
    if (!run.machine.label.empty()) return run.machine.label;
    if (!run.machine.cpu.empty()) return run.machine.cpu;
    const std::size_t slash = run.name.find_last_of('/');
    return slash == std::string::npos ? run.name : run.name.substr(slash + 1);
}

namespace {

// What a column group of a varied setting is called after its run: "2 threads", "block 64K".
std::string VariedText(std::int64_t value, Vary vary) {
    if (vary == Vary::Threads) return std::to_string(value) + (value == 1 ? " thread" : " threads");
    return value > 0 ? "block " + report::SizeText(value) : std::string("whole file");
}

}  // namespace

RunsTable MatchRuns(const std::vector<CompareRun>& runs, Vary vary) {
    if (runs.empty()) throw Error("no run to report");
    RunsTable table;
    table.vary = vary;
    // The column groups: each run, or each run's values of the varied setting, smallest first.
    std::vector<std::vector<CompareRow>> groups;
    std::vector<std::string> names;
    for (std::size_t r = 0; r < runs.size(); ++r) {
        if (vary == Vary::None) {
            table.runOf.push_back(r);
            table.labels.push_back(RunLabel(runs[r]));
            groups.push_back(runs[r].rows);
            names.push_back(runs[r].name);
            continue;
        }
        std::map<std::int64_t, std::vector<CompareRow>> byValue;
        for (const CompareRow& row : runs[r].rows) byValue[VariedValue(row, vary)].push_back(row);
        if (byValue.empty()) {
            table.runOf.push_back(r);
            table.labels.push_back(RunLabel(runs[r]));
            groups.emplace_back();
            names.push_back(runs[r].name);
        }
        for (auto& [value, rows] : byValue) {
            table.runOf.push_back(r);
            table.labels.push_back(RunLabel(runs[r]) + ", " + VariedText(value, vary));
            groups.push_back(std::move(rows));
            names.push_back(runs[r].name + " (" + VariedText(value, vary) + ")");
        }
    }
    // Two runs of one machine are still two columns: the second is told apart by a number.
    std::vector<std::string> unique;
    for (const std::string& plain : table.labels) {
        std::string label = plain;
        for (int n = 2; std::find(unique.begin(), unique.end(), label) != unique.end(); ++n)
            label = plain + " (" + std::to_string(n) + ")";
        unique.push_back(label);
    }
    table.labels = std::move(unique);
    std::vector<RowSet> sets;
    for (std::size_t g = 0; g < groups.size(); ++g) sets.push_back({names[g], &groups[g]});
    RowMatches matches = MatchRows(sets, vary);
    table.shared = std::move(matches.shared);
    table.partial = std::move(matches.partial);
    return table;
}

namespace {

std::string Speed(const std::optional<CompareRow>& cell, std::optional<double> CompareRow::*speed,
                  std::optional<CompareRow::Change> CompareRow::*change) {
    if (!cell || !(*cell.*speed)) return "-";
    std::string text = Fixed(*(*cell.*speed), 2);
    if (*cell.*change) text += " (" + report::ChangeText(*(*cell.*change)) + ")";
    return text;
}

// The columns as text: what identifies the row, then ratio, compress and decompress per run.
struct Grid {
    std::vector<std::string> headings;
    std::vector<bool> right;
    std::vector<std::vector<std::string>> rows;
};

Grid GridOf(const RunsTable& table, const std::vector<RunsTable::Line>& lines, bool letters) {
    Grid grid;
    // The setting that varies is in the column groups' labels instead.
    grid.headings = {"file", "bytes", "codec"};
    grid.right = {false, true, false};
    for (const Vary shown : {Vary::Block, Vary::Threads})
        if (table.vary != shown) {
            grid.headings.push_back(shown == Vary::Block ? "block" : "threads");
            grid.right.push_back(true);
        }
    for (std::size_t r = 0; r < table.labels.size(); ++r) {
        // The terminal and Markdown name a run by its letter, listed above the table; the page
        // groups the headings under the run's label instead.
        const std::string prefix = letters ? std::string(1, static_cast<char>('A' + r % 26)) + " " : "";
        for (const char* heading : {"ratio", "compress MB/s", "decompress MB/s"}) {
            grid.headings.push_back(prefix + heading);
            grid.right.push_back(true);
        }
    }
    for (const RunsTable::Line& line : lines) {
        std::vector<std::string>& cells = grid.rows.emplace_back();
        cells = {line.key.file, std::to_string(line.key.sourceBytes), line.key.codec};
        if (table.vary != Vary::Block)
            cells.push_back(line.key.blockSize > 0 ? report::SizeText(line.key.blockSize) : "whole");
        if (table.vary != Vary::Threads) cells.push_back(std::to_string(line.key.threads));
        for (const auto& cell : line.cells) {
            cells.push_back(cell && cell->ratio ? Fixed(*cell->ratio, 4) : "-");
            cells.push_back(Speed(cell, &CompareRow::compressMBps, &CompareRow::compressChange));
            cells.push_back(Speed(cell, &CompareRow::decompressMBps, &CompareRow::decompressChange));
        }
    }
    return grid;
}

void WriteAligned(const Grid& grid, std::ostream& out) {
    std::vector<std::size_t> width(grid.headings.size());
    const auto widen = [&](const std::vector<std::string>& cells) {
        for (std::size_t c = 0; c < cells.size(); ++c) width[c] = std::max(width[c], DisplayWidth(Printable(cells[c])));
    };
    widen(grid.headings);
    for (const auto& row : grid.rows) widen(row);
    const auto line = [&](const std::vector<std::string>& cells) {
        std::string text;
        for (std::size_t c = 0; c < cells.size(); ++c) {
            const std::string cell = Printable(cells[c]);
            const std::string pad(width[c] - DisplayWidth(cell), ' ');
            if (c > 0) text += "  ";
            text += grid.right[c] ? pad + cell : cell + pad;
        }
        while (!text.empty() && text.back() == ' ') text.pop_back();
        out << text << '\n';
    };
    line(grid.headings);
    std::size_t total = 2 * (width.size() - 1);
    for (const std::size_t w : width) total += w;
    out << std::string(total, '-') << '\n';
    for (const auto& row : grid.rows) line(row);
}

void WriteMarkdownGrid(const Grid& grid, std::ostream& out) {
    out << '|';
    for (const std::string& h : grid.headings) out << ' ' << MarkdownCell(h) << " |";
    out << "\n|";
    for (const bool right : grid.right) out << (right ? " ---: |" : " --- |");
    out << '\n';
    for (const auto& row : grid.rows) {
        out << '|';
        for (const std::string& cell : row) out << ' ' << MarkdownCell(cell) << " |";
        out << '\n';
    }
}

// Seconds as given on the command line: "0.5", "1", "2.25".
std::string Shown(double seconds) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%g", seconds);
    return buffer;
}

std::string MachineLine(const CompareRun& run) {
    if (!run.hasMachine) return "no machine recorded";
    const MachineInfo& m = run.machine;
    return m.cpu + ", " + std::to_string(m.cores) + " processors, governor " + m.governor + ", " + m.kernel +
           ", built by " + m.compiler;
}

// How the run was made, for the header: when, with what command, and the settings that shape the
// figures; files from before these were saved say so.
std::string SettingsLine(const CompareRun& run) {
    if (!run.settings) return "run settings not recorded";
    const RunSettings& s = *run.settings;
    std::string text = "run " + (s.date.empty() ? std::string("at an unknown date") : s.date) + ", --time " +
                       Shown(s.minSeconds) + " --loops " + std::to_string(s.minLoops) + ", " +
                       (s.pinCpu ? "pinned to processor " + std::to_string(*s.pinCpu) : std::string("not pinned"));
    if (!s.commandLine.empty()) text += ": " + s.commandLine;
    return text;
}

std::string JsonNumber(const std::optional<double>& v, int decimals) { return v ? Fixed(*v, decimals) : "null"; }

std::string JsonChange(const std::optional<CompareRow::Change>& change) {
    if (!change) return "null";
    return "{\"percent\": " + Fixed(change->percent, 2) + ", \"noise\": " + (change->noise ? "true" : "false") + "}";
}

void WriteJsonRuns(const RunsTable& table, const std::vector<CompareRun>& runs, std::ostream& out) {
    out << "{\n  \"runs\": [";
    for (std::size_t r = 0; r < table.labels.size(); ++r) {
        const CompareRun& run = runs[table.runOf[r]];
        const MachineInfo& m = run.machine;
        out << (r == 0 ? "\n    " : ",\n    ") << "{\"label\": " << JsonQuoted(table.labels[r])
            << ", \"file\": " << JsonQuoted(run.name);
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
                out << "\"ratio\": " << JsonNumber(cell->ratio, 4)
                    << ", \"compress_mbps\": " << JsonNumber(cell->compressMBps, 2)
                    << ", \"decompress_mbps\": " << JsonNumber(cell->decompressMBps, 2)
                    << ", \"compress_change\": " << JsonChange(cell->compressChange)
                    << ", \"decompress_change\": " << JsonChange(cell->decompressChange) << "}";
            }
            out << "]}";
        }
    }
    out << (firstLine ? "]\n}\n" : "\n  ]\n}\n");
}

void WriteCsvRuns(const RunsTable& table, std::ostream& out) {
    out << "file,source_bytes,codec,level,block_size,threads,in_every_run,run,label,ratio,compress_mbps,"
           "compress_change_pct,compress_change_noise,decompress_mbps,decompress_change_pct,decompress_change_noise\n";
    const auto change = [](const std::optional<CompareRow::Change>& c) {
        return c ? Fixed(c->percent, 2) + "," + (c->noise ? "true" : "false") : std::string(",");
    };
    const auto number = [](const std::optional<double>& v, int d) { return v ? Fixed(*v, d) : std::string(); };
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
                    << change(cell.decompressChange) << '\n';
            }
}

constexpr const char* kNoiseNote =
    "Speeds after the first run show their change against it; ~ marks a change within both runs' spreads.";

}  // namespace

void WriteRuns(const RunsTable& table, const std::vector<CompareRun>& runs, CompareFormat format, std::ostream& out) {
    switch (format) {
        case CompareFormat::Csv: return WriteCsvRuns(table, out);
        case CompareFormat::Json: return WriteJsonRuns(table, runs, out);
        case CompareFormat::Html: return WriteRunsHtml(table, runs, out);
        case CompareFormat::Table:
        case CompareFormat::Markdown: break;
    }
    const bool markdown = format == CompareFormat::Markdown;
    for (std::size_t r = 0; r < table.labels.size(); ++r) {
        const std::string letter(1, static_cast<char>('A' + r % 26));
        const CompareRun& run = runs[table.runOf[r]];
        if (markdown)
            out << "- " << letter << ": " << MarkdownCell(table.labels[r]) << " (" << MarkdownCell(run.name) << "; "
                << MarkdownCell(MachineLine(run)) << ")\n  " << MarkdownCell(SettingsLine(run)) << "\n";
        else
            out << letter << ": " << Printable(table.labels[r]) << " (" << Printable(run.name) << "; "
                << Printable(MachineLine(run)) << ")\n   " << Printable(SettingsLine(run)) << '\n';
    }
    out << '\n' << kNoiseNote << "\n\n";
    const auto write = [&](const std::vector<RunsTable::Line>& lines) {
        const Grid grid = GridOf(table, lines, true);
        if (markdown) WriteMarkdownGrid(grid, out);
        else WriteAligned(grid, out);
    };
    if (table.shared.empty()) out << "No row is in every run.\n";
    else write(table.shared);
    if (!table.partial.empty()) {
        out << '\n' << (markdown ? "### " : "") << "Not in every run\n\n";
        write(table.partial);
    }
}

void WriteRunsHtml(const RunsTable& table, const std::vector<CompareRun>& runs, std::ostream& out) {
    using namespace report;
    std::string body = "<h2>Runs</h2>\n";
    for (std::size_t r = 0; r < table.labels.size(); ++r) {
        const CompareRun& run = runs[table.runOf[r]];
        body += "<h3>" + HtmlEscape(table.labels[r]) + " <small>(" + HtmlEscape(run.name) + ")</small></h3>\n";
        body += run.hasMachine ? MachineHtml(run.machine) : "<p>No machine recorded.</p>\n";
        body += "<p>" + HtmlEscape(SettingsLine(run)) + ".</p>\n";
    }
    body += std::string("<p>") + kNoiseNote + "</p>\n";
    const auto tableOf = [&](const std::vector<RunsTable::Line>& lines, const char* id) {
        const Grid grid = GridOf(table, lines, false);
        HtmlTable html{id, {{"row", static_cast<int>(grid.headings.size() - 3 * table.labels.size())}},
                       grid.headings, grid.right, grid.rows};
        for (const std::string& label : table.labels) html.groups.emplace_back(label, 3);
        return HtmlTableText(html);
    };
    body += "<h2>In every run</h2>\n";
    body += table.shared.empty() ? "<p>No row is in every run.</p>\n" : tableOf(table.shared, "shared");
    if (!table.partial.empty()) body += "<h2>Not in every run</h2>\n" + tableOf(table.partial, "partial");
    std::vector<std::string> labels;
    for (const auto* lines : {&table.shared, &table.partial})
        for (const RunsTable::Line& line : *lines) labels.push_back(line.key.codec);
    body += CodecBytesHtml(labels);
    body += "<h2>Pareto fronts</h2>\n" + InlineSvg(RunsChartSvg(table));
    WriteHtmlPage("blockbench report", body, out);
}

}  // namespace bb
