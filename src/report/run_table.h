// The table every writer of several runs takes: the runs' rows matched (by bench's matcher), one
// column group per run, or per run and value of the setting that varies.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "bench/row_match.h"

namespace bb {

struct RunsTable {
    // One cell per column group, empty where that group has no such row. From the second group on,
    // a cell's changes are against the first group's.
    using Line = MatchedRow;
    std::vector<std::string> labels;  // one per column group, made unique ("x86", "x86 (2)")
    std::vector<std::size_t> runOf;   // per column group: the run it is of, an index into the runs
    Vary vary = Vary::None;           // the setting the column groups differ in, besides the run
    std::vector<Line> shared;         // rows every group has, in the order they first appear
    std::vector<Line> partial;        // rows some group lacks: listed, not dropped
};

}  // namespace bb
