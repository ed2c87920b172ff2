// The compare command: the run that measures, prints the rows and draws the chart (its command
// line is compare_args.h).
#pragma once

#include <cstddef>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/compare_args.h"
#include "report/chart.h"
#include "report/text.h"

namespace bb {

// The whole command: say what is measured, measure, add the "all files" rows and the Pareto front,
// sort, print the rows to out (with the changes against the baseline), write the chart when asked.
// Returns the exit status: 0 when every file was read, every step ran, every row verified and
// every output was written, otherwise 1. Before anything is measured, each output (the chart, the
// dictionary) that is one of the files or the baseline (device and inode), that exists and is not
// a regular file, that is a folder or whose folder cannot take a file throws Error, and so do
// records over folders that hold no file. The outputs are written after the rows are printed,
// each under a temporary name renamed into place; one that still fails is named on err.
int RunCompare(const CompareOptions& options, std::ostream& out, std::ostream& err);

// A run measured as compare measures it: the rows finished, what it ran on, how it was made (the
// link speed of the criteria with it), and whether every file was read, every step ran and every
// row verified.
struct MeasuredRun {
    CompareOutcome outcome;
    RunSettings settings;
    bool allOk = true;
};
// RunCompare up to the printing, with its messages and progress on err; throws as it does.
MeasuredRun MeasureRun(const CompareOptions& options, std::ostream& err);

// The chart of the rows, with the end-to-end panel for linkMbps above 0 and the winner marked.
void WriteCompareChart(const std::vector<CompareRow>& rows, double linkMbps, std::optional<std::size_t> winner,
                       const std::string& path);
// Writes one output after the results are printed; a failure is told on err, naming the option
// and the file, and the results already printed stand. Returns whether it was written.
bool WriteOutput(std::ostream& err, std::string_view option, const std::string& path,
                 const std::function<void()>& write);

}  // namespace bb
