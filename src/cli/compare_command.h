// The compare command: the run that measures, prints the rows and draws the chart (its command
// line is compare_args.h).
#pragma once

#include <iosfwd>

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

}  // namespace bb
