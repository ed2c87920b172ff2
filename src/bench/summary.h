// What a run's measured rows add up to: the "all files" rows, the Pareto front marks and the rows
// that cannot be told apart from the fastest.
#pragma once

#include <vector>

#include "bench/measure.h"

namespace bb {

// The "all files" rows: per row key without the file (codec, level, block size, threads, records
// and dictionary), the sums of bytes over the sums of times, appended after the rows when there
// are several files.
void AppendAllFilesRows(std::vector<CompareRow>& rows);
// Marks the rows on the Pareto front of each phase (ParetoFront of series.h): no other row of the
// same file is both faster and smaller. The baseline takes no part.
void MarkParetoFront(std::vector<CompareRow>& rows);
// Marks, per phase, the rows that cannot be told apart from the fastest row measured alike (the
// same file, block size, threads and records; "all files" rows and the baseline take no part):
// those whose verdict against it (CompareTimings of inference.h, paired when both share a round
// group) is not real. Rows without rounds' figures are not marked.
void MarkTies(std::vector<CompareRow>& rows);

}  // namespace bb
