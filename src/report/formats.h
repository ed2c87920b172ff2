// The compare rows in the four output formats: an aligned table for the terminal, Markdown, CSV
// and JSON.
#pragma once

#include <iosfwd>
#include <vector>

#include "bench/measure.h"

namespace bb {

enum class CompareFormat { Table, Markdown, Csv, Json };

// The rows in one of the four formats, to out.
void WriteCompareRows(const std::vector<CompareRow>& rows, CompareFormat format, std::ostream& out);

}  // namespace bb
