// How measured rows are grouped and ranked where they are plotted, the same in the report's chart
// and the workbench's: a codec's family (its curve and colour), and the Pareto front.
#pragma once

#include <span>
#include <string>
#include <vector>

namespace bb {

// A codec's label without its level: "zstd:3" is of the family "zstd". A filter or a dictionary
// makes a family of its own: "zstd:3 +shuffle:4" is of "zstd +shuffle:4", "zstd:3 +16K dict" of
// "zstd +16K dict".
std::string CodecFamily(const std::string& codec);

// A point to rank: a speed (or a time) and a ratio, the lower the better.
struct FrontPoint {
    double x = 0;
    double ratio = 0;
};
// For each point whether it is on the Pareto front: no other point is as good in x and in ratio
// and better in one. A higher x is better, a lower one when lowerXIsBetter (a time).
std::vector<bool> ParetoFront(std::span<const FrontPoint> points, bool lowerXIsBetter = false);

}  // namespace bb
