// The compare rows in the four output formats: an aligned table for the terminal, Markdown, CSV
// and JSON; and the rows of an earlier run read back from its JSON.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "bench/machine.h"
#include "bench/measure.h"

namespace bb {

enum class CompareFormat { Table, Markdown, Csv, Json };

// The rows in one of the four formats, to out. JSON and Markdown also say what was measured on,
// when machine is given.
void WriteCompareRows(const std::vector<CompareRow>& rows, CompareFormat format, std::ostream& out,
                      const MachineInfo* machine = nullptr);

// The rows of a JSON document that WriteCompareRows wrote (file, codec, block size, threads and
// the figures of both phases). Throws Error for text that is not such a document.
std::vector<CompareRow> ReadCompareJson(const std::string& text);

}  // namespace bb
