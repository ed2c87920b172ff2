// The compare chart: per file, ratio against compress and decompress speed (log scale), as a
// standalone SVG document.
#pragma once

#include <string>
#include <vector>

#include "bench/measure.h"

namespace bb {

std::string CompareChartSvg(const std::vector<CompareRow>& rows);

}  // namespace bb
