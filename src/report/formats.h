// The compare rows in the four output formats: an aligned table for the terminal, Markdown, CSV
// and JSON; and the rows of an earlier run read back from its JSON.
#pragma once

#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

#include "bench/machine.h"
#include "bench/measure.h"

namespace bb {

enum class CompareFormat { Table, Markdown, Csv, Json, Html };

// The rows in one of the formats, to out. JSON, Markdown and HTML also say what was measured on,
// when machine is given; HTML is a page of its own with the chart.
void WriteCompareRows(const std::vector<CompareRow>& rows, CompareFormat format, std::ostream& out,
                      const MachineInfo* machine = nullptr);

// The rows of a JSON document that WriteCompareRows wrote (file, codec, block size, threads and
// the figures of both phases). Throws Error, starting with name, for text that is not such a
// document: bad syntax, a row without one of those fields, or a field of the wrong kind (a
// string for a number, a fraction for a count). The memory taken is a small multiple of the text.
std::vector<CompareRow> ReadCompareJson(std::string_view text, std::string_view name = "JSON");

// The largest baseline file read: far above any real run's JSON (about 1 KB a row).
constexpr std::int64_t kMaxBaselineBytes = std::int64_t{64} << 20;
// ReadCompareJson of the file at path, refused without reading it when it is larger than
// kMaxBaselineBytes.
std::vector<CompareRow> ReadCompareJsonFile(const std::string& path);

// A whole run as its JSON holds it: the rows (with every figure the JSON carries: level, sizes,
// ratio, speeds, Pareto marks) and what it was measured on.
struct CompareRun {
    std::string name;         // the file it was read from, as given
    bool hasMachine = false;  // the JSON had a "machine" section
    MachineInfo machine;      // with "libraries", when given
    std::vector<CompareRow> rows;
};
// As ReadCompareJson, also taking the machine section and the libraries, checked as strictly.
CompareRun ReadCompareRun(std::string_view text, std::string_view name = "JSON");
CompareRun ReadCompareRunFile(const std::string& path);

}  // namespace bb
