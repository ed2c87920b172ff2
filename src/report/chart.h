// The charts as standalone SVG documents: compare's, per file, ratio against compress and
// decompress speed (log scale); and that of several runs, per file each run's Pareto front of ratio
// against speed as one series, coloured by run.
#pragma once

#include <string>
#include <vector>

#include "bench/measure.h"
#include "report/run_table.h"

namespace bb {

std::string CompareChartSvg(const std::vector<CompareRow>& rows);
std::string RunsChartSvg(const RunsTable& table);

}  // namespace bb
