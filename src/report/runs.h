// Several compare runs side by side: rows matched by what was measured (bench's row key), one
// column group per run (or per run and varied setting), each speed's change against the first;
// and what every writer ends with, one run or several: each run's link and choice.
#pragma once

#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "bench/choose.h"
#include "bench/measure.h"
#include "report/chart.h"
#include "report/formats.h"
#include "report/grid.h"
#include "report/run_table.h"
#include "report/writers.h"

namespace bb {

// What a run is called in the columns: its --label, else its processor, else its file's name.
std::string RunLabel(const CompareRun& run);

// Matches the rows of runs by bench's MatchRows. With vary, each run is split by the value of that
// setting into column groups ("x86, 2 threads"), and rows alike but for it are put side by side.
// Throws Error when fewer than one run is given, or when a group has two rows of the same key
// (naming the file and the rows), since then no match is sound.
RunsTable MatchRuns(const std::vector<CompareRun>& runs, Vary vary = Vary::None);

// The parts of several runs that the writers share: a run's machine and how it was made in one
// line each, the note on the changes, the grid of the lines (each run's figures named by its
// letter, or under its label in the page's heading row) and the whole text of a table and
// Markdown (the runs by letter, then the rows in every run and those not).
std::string MachineLine(const CompareRun& run);
std::string SettingsLine(const CompareRun& run);
const char* RunsNote();
// With a link speed above 0 for some column group (links, one per group), every group has a fourth
// column: the time end to end over its run's link.
report::Grid RunsGrid(const RunsTable& table, const std::vector<RunsTable::Line>& lines, bool letters,
                      const std::vector<double>& links = {});
// The columns each group has in RunsGrid: 3, or 4 with a link.
std::size_t GroupColumns(const std::vector<double>& links);
void WriteRunsText(const RunsTable& table, const std::vector<CompareRun>& runs, bool markdown, std::ostream& out,
                   const std::vector<double>& links = {});

// The link speed a run's end-to-end figures are over: the criteria's, else the run's own (0: none).
double LinkOf(const CompareRun& run, const ChooseCriteria* criteria);
// The link speed of each column group of the table, by LinkOf of its run.
std::vector<double> GroupLinks(const RunsTable& table, const std::vector<CompareRun>& runs,
                               const ChooseCriteria* criteria);

// One run's choice, as the writers end with it: over which run (empty for the table of one run),
// the rows it was made over, and the choice.
struct RunChoice {
    std::string run;
    std::vector<CompareRow> rows;
    Choice choice;
    ChooseCriteria criteria;  // as given, with the run's link speed where the criteria have none
};
// A choice per run (one for the table of one run, over its rows in the table's order); none
// without criteria given.
std::vector<RunChoice> ChoicesOf(const RunsTable& table, const std::vector<CompareRun>& runs,
                                 const ChooseCriteria* criteria);

// The runs of a table with some row estimated, each with its rows (of one run's table, in the
// table's order), so that each writer ends with their estimates.
struct EstimatedRun {
    const CompareRun* run;
    std::vector<CompareRow> rows;
    std::string label;  // of several runs, as the table names the run: "run A: x86", "x86 (a.json)"
    const RunSettings* Settings() const { return run->settings ? &*run->settings : nullptr; }
};
std::vector<EstimatedRun> EstimatedRuns(const RunsTable& table, const std::vector<CompareRun>& runs);

}  // namespace bb
