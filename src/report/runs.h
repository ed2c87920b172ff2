// Several compare runs side by side: rows matched by what was measured (bench's row key), one
// column group per run (or per run and varied setting), each speed's change against the first.
#pragma once

#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "bench/measure.h"
#include "report/chart.h"
#include "report/formats.h"
#include "report/run_table.h"

namespace bb {

// What a run is called in the columns: its --label, else its processor, else its file's name.
std::string RunLabel(const CompareRun& run);

// Matches the rows of runs by bench's MatchRows. With vary, each run is split by the value of that
// setting into column groups ("x86, 2 threads"), and rows alike but for it are put side by side.
// Throws Error when fewer than one run is given, or when a group has two rows of the same key
// (naming the file and the rows), since then no match is sound.
RunsTable MatchRuns(const std::vector<CompareRun>& runs, Vary vary = Vary::None);

// The table as an aligned text table, Markdown, CSV (one line per row and run) or JSON; for HTML
// see WriteRunsHtml.
void WriteRuns(const RunsTable& table, const std::vector<CompareRun>& runs, CompareFormat format, std::ostream& out);

// One self-contained HTML page: the machines, the table (sortable), the rows not in every run and
// the chart.
void WriteRunsHtml(const RunsTable& table, const std::vector<CompareRun>& runs, std::ostream& out);

}  // namespace bb
