// Several runs side by side: matched, and the parts the writers of every format share.
#include "report/runs.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <ostream>
#include <set>
#include <string_view>
#include <utility>

#include "core/error.h"
#include "report/columns.h"
#include "report/grid.h"
#include "report/sample_text.h"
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

// The headline with its interval as the one-run table shows it ("512.50 \xC2\xB11.2%", "512.50
// (n=3, no interval)"; a run saved without its rounds shows the figure alone), then the change.
std::string Speed(const std::optional<CompareRow>& cell, std::optional<double> CompareRow::*speed,
                  std::optional<Timing> CompareRow::*phase, std::optional<CompareRow::Change> CompareRow::*change) {
    if (!cell || !(*cell.*speed)) return "-";
    std::string text = Fixed(*(*cell.*speed), 2);
    if (const auto& t = *cell.*phase) {
        if (const auto precision = PrecisionPercent(*t))
            text.append(" \xC2\xB1").append(Fixed(*precision, 1)).append(1, '%');
        else if (report::RoundCount(*t) > 0) text.append(" (").append(report::IntervalText(*t)).append(1, ')');
        if (t->cpuClock) text += " cpu";
    }
    if (*cell.*change) text += " (" + report::ChangeText(*(*cell.*change)) + ")";
    else if (!cell->changeNote.empty()) text += " (" + cell->changeNote + ")";
    return text;
}

// The key of a line without the file's size.
RowKey Unsized(RowKey key) {
    key.sourceBytes = 0;
    return key;
}

// Which column groups measured each line's file, whatever its size: a group without the line but
// with the file at another size is named for it, so that a reader sees why the line is not matched.
std::set<std::pair<RowKey, std::size_t>> Measured(const RunsTable& table) {
    std::set<std::pair<RowKey, std::size_t>> measured;
    for (const auto* lines : {&table.shared, &table.partial})
        for (const RunsTable::Line& line : *lines)
            for (std::size_t g = 0; g < line.cells.size(); ++g)
                if (line.cells[g]) measured.emplace(Unsized(line.key), g);
    return measured;
}

// Seconds as given on the command line: "0.5", "1", "2.25".
std::string Shown(double seconds) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%g", seconds);
    return buffer;
}

}  // namespace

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
                       Shown(s.minSeconds) + " --loops " + std::to_string(s.minLoops) +
                       (s.precision > 0 ? " --precision " + Shown(s.precision * 100) + "% --max-time " +
                                              Shown(s.maxSeconds)
                                        : std::string()) +
                       ", " +
                       (s.pinCpu ? "pinned to processor " + std::to_string(*s.pinCpu) : std::string("not pinned"));
    if (s.linkMbps > 0) text += ", link " + Shown(s.linkMbps) + " Mbit/s";
    if (s.sample.On()) text += ", " + report::SampleText(s.sample);
    if (s.shard.On()) text += ", " + report::ShardText(s.shard);
    if (!s.commandLine.empty()) text += ": " + s.commandLine;
    return text;
}

const char* RunsNote() {
    return "Speeds are medians with half their 95% interval (\xC2\xB1%; cpu: of CPU time, the machine being busy); "
           "after the first run they show their change against it; ~ marks a change within both runs' spreads.";
}

std::size_t GroupColumns(const std::vector<double>& links) {
    return std::any_of(links.begin(), links.end(), [](double l) { return l > 0; }) ? 4 : 3;
}

report::Grid RunsGrid(const RunsTable& table, const std::vector<RunsTable::Line>& lines, bool letters,
                      const std::vector<double>& links) {
    const bool endToEnd = GroupColumns(links) == 4;
    report::Grid grid;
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
        for (const char* heading : {"ratio", "compress MB/s", "decompress MB/s", "end to end s"}) {
            if (std::string_view(heading) == "end to end s" && !endToEnd) break;
            grid.headings.push_back(prefix + heading);
            grid.right.push_back(true);
        }
    }
    const auto measured = Measured(table);
    for (const RunsTable::Line& line : lines) {
        std::vector<std::string>& cells = grid.rows.emplace_back();
        cells = {line.key.file, std::to_string(line.key.sourceBytes), line.key.codec};
        if (table.vary != Vary::Block)
            cells.push_back(line.key.blockSize > 0 ? report::SizeText(line.key.blockSize) : "whole");
        if (table.vary != Vary::Threads) cells.push_back(std::to_string(line.key.threads));
        for (std::size_t g = 0; g < line.cells.size(); ++g) {
            const auto& cell = line.cells[g];
            if (!cell && measured.contains({Unsized(line.key), g})) {
                const std::string run = letters ? std::string(1, static_cast<char>('A' + g % 26)) : table.labels[g];
                cells.insert(cells.end(), {"another size in run " + run, "-", "-"});
                if (endToEnd) cells.push_back("-");
                continue;
            }
            cells.push_back(cell && cell->ratio ? Fixed(*cell->ratio, 4) : "-");
            cells.push_back(Speed(cell, &CompareRow::compressMBps, &CompareRow::compress, &CompareRow::compressChange));
            cells.push_back(
                Speed(cell, &CompareRow::decompressMBps, &CompareRow::decompress, &CompareRow::decompressChange));
            if (endToEnd) cells.push_back(cell ? report::EndToEndCell(*cell, links[g], "-") : "-");
        }
    }
    return grid;
}

void WriteRunsText(const RunsTable& table, const std::vector<CompareRun>& runs, bool markdown, std::ostream& out,
                   const std::vector<double>& links) {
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
    out << '\n' << RunsNote() << "\n\n";
    const auto write = [&](const std::vector<RunsTable::Line>& lines) {
        const report::Grid grid = RunsGrid(table, lines, true, links);
        if (markdown) report::WriteMarkdownGrid(grid, out);
        else report::WriteAlignedGrid(grid, out);
    };
    if (table.shared.empty()) out << "No row is in every run.\n";
    else write(table.shared);
    if (!table.partial.empty()) {
        out << '\n' << (markdown ? "### " : "") << "Not in every run\n\n";
        write(table.partial);
    }
}

double LinkOf(const CompareRun& run, const ChooseCriteria* criteria) {
    if (criteria != nullptr && criteria->linkMbps > 0) return criteria->linkMbps;
    return run.settings ? run.settings->linkMbps : 0;
}

std::vector<double> GroupLinks(const RunsTable& table, const std::vector<CompareRun>& runs,
                               const ChooseCriteria* criteria) {
    std::vector<double> links;
    for (const std::size_t r : table.runOf) links.push_back(LinkOf(runs[r], criteria));
    return links;
}

namespace {

// Run r of several as the table names it: by its letter where each run is one column group.
std::string RunName(const RunsTable& table, const std::vector<CompareRun>& runs, std::size_t r) {
    if (table.vary == Vary::None)
        for (std::size_t g = 0; g < table.runOf.size(); ++g)
            if (table.runOf[g] == r)
                return "run " + std::string(1, static_cast<char>('A' + g % 26)) + ": " + table.labels[g];
    return RunLabel(runs[r]) + " (" + runs[r].name + ")";
}

}  // namespace

std::vector<RunChoice> ChoicesOf(const RunsTable& table, const std::vector<CompareRun>& runs,
                                 const ChooseCriteria* criteria) {
    std::vector<RunChoice> choices;
    if (criteria == nullptr || !criteria->Given()) return choices;
    const auto add = [&](std::string name, std::vector<CompareRow> rows, const CompareRun& run) {
        RunChoice& c = choices.emplace_back();
        c.run = std::move(name);
        c.rows = std::move(rows);
        c.criteria = *criteria;
        c.criteria.linkMbps = LinkOf(run, criteria);
        c.choice = Choose(c.rows, c.criteria);
    };
    if (IsOneRun(table)) {
        add({}, GroupRows(table, 0), runs[table.runOf[0]]);
        return choices;
    }
    // Over each run's own rows, whatever column groups the table splits it into.
    for (std::size_t r = 0; r < runs.size(); ++r) add(RunName(table, runs, r), runs[r].rows, runs[r]);
    return choices;
}

std::vector<EstimatedRun> EstimatedRuns(const RunsTable& table, const std::vector<CompareRun>& runs) {
    std::vector<EstimatedRun> estimated;
    if (IsOneRun(table)) {
        std::vector<CompareRow> rows = GroupRows(table, 0);
        if (report::AnyEstimate(rows)) estimated.push_back({&runs[table.runOf[0]], std::move(rows), {}});
        return estimated;
    }
    for (std::size_t r = 0; r < runs.size(); ++r) {
        if (!report::AnyEstimate(runs[r].rows)) continue;
        estimated.push_back({&runs[r], runs[r].rows, RunName(table, runs, r)});
    }
    return estimated;
}

}  // namespace bb
