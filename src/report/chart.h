// The charts as standalone SVG documents: compare's, per file, ratio against compress and
// decompress speed (log scale); and that of several runs, per file each run's Pareto front of ratio
// against speed as one series, coloured by run.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "bench/measure.h"
#include "report/run_table.h"

namespace bb {

// With linkMbps above 0, a third panel per file: ratio against the end-to-end time over the link.
// With winner given (an index into rows), that row is marked as the choice.
std::string CompareChartSvg(const std::vector<CompareRow>& rows, double linkMbps = 0,
                            std::optional<std::size_t> winner = std::nullopt);
std::string RunsChartSvg(const RunsTable& table);

}  // namespace bb
