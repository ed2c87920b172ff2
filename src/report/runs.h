// Several compare runs side by side: rows matched by what was measured (file name and size, codec
// setting), one column group per run, each speed's change against the first run.
#pragma once

#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "bench/measure.h"
#include "report/formats.h"

namespace bb {

// What a run is called in the columns: its --label, else its processor, else its file's name.
std::string RunLabel(const CompareRun& run);

struct RunsTable {
    struct Line {
        RowKey key;
        // One cell per run, empty where that run has no such row. From the second run on, the
        // cell's changes are against the first run's.
        std::vector<std::optional<CompareRow>> cells;
    };
    std::vector<std::string> labels;  // one per run, made unique ("x86", "x86 (2)")
    std::vector<Line> shared;         // rows every run has, in the order they first appear
    std::vector<Line> partial;        // rows some run lacks: listed, not dropped
};

// Matches the rows of runs by KeyOf. Throws Error when fewer than one run is given, or when one run
// has two rows of the same key (naming the file and the rows), since then no match is sound.
RunsTable MatchRuns(const std::vector<CompareRun>& runs);

// The table as an aligned text table, Markdown, CSV (one line per row and run) or JSON; for HTML
// see WriteRunsHtml.
void WriteRuns(const RunsTable& table, const std::vector<CompareRun>& runs, CompareFormat format, std::ostream& out);

// One self-contained HTML page: the machines, the table (sortable), the rows not in every run and
// the chart.
void WriteRunsHtml(const RunsTable& table, const std::vector<CompareRun>& runs, std::ostream& out);

// The chart of several runs: per file, each run's Pareto front of ratio against speed as one
// series, coloured by run.
std::string RunsChartSvg(const RunsTable& table);

}  // namespace bb
