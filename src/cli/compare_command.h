// The compare command: its command line, and the run that measures, prints the rows and draws the
// chart.
#pragma once

#include <iosfwd>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "bench/catalogue/catalogue.h"
#include "bench/measure.h"
#include "bench/results.h"
#include "core/error.h"
#include "report/chart.h"
#include "report/formats.h"
#include "report/text.h"

namespace bb {

// A command line the compare command cannot make sense of; the caller shows the usage.
class UsageError : public Error {
public:
    using Error::Error;
};

struct CompareOptions : MeasureOptions {
    CompareFormat format = CompareFormat::Table;
    std::string chartPath;     // empty: no chart
    std::string baselinePath;  // empty: no comparison with an earlier run
    SortKey sort = SortKey::None;
    std::optional<int> pinCpu;
    std::string label;      // the machine's name in the JSON and in reports; empty: its processor
    bool progress = false;  // a progress line on the error stream
    std::string saveDictPath;  // empty: the trained dictionary is not written
    bool force = false;        // --save-dict may replace an existing regular file
    std::string commandLine;   // as the JSON records it; set by the program, not parsed
};

// Parses the words after "compare". --codecs takes NAME[:LEVEL[,LEVEL...]] items, separated by
// commas or given as several words, looked up in catalogue (ignoring case), plus "memcpy" and
// "all" (every codec at its default level). A bare name of one of the window's rows means that
// row's setting (ZLib at level 1, LZ4 at acceleration 1) and its container is verified too.
// Without --codecs the window's six rows and memcpy are taken. --records files|lines, --dict
// SIZE[,SIZE...], --train-every N and --save-dict FILE (with --force) measure records. Throws UsageError for an unknown
// option, codec or level (listing what exists), a bad number or size, a missing value or no file.
CompareOptions ParseCompareArgs(const std::vector<std::string>& args, std::span<const CatalogueCodec> catalogue);

// What compare and report parse alike. The value of the option word args[i], given as
// "--name=value" or as the next word (i then moves past it): UsageError when there is none.
std::string OptionValue(const std::vector<std::string>& args, std::size_t& i);
// --format's value: table, markdown, csv, json or html, in any case.
CompareFormat ParseFormatValue(const std::string& value);
// --chart's value: the chart is always SVG, so a name that promises another format is refused.
std::string ParseChartValue(const std::string& value);

// The files to measure: each path as given, a folder replaced by the regular files inside it (as
// the workbench walks it: sorted, links not followed). What was passed over goes to err as a
// "skipped: " line; a folder that cannot be read also sets allOk to false.
std::vector<std::string> ExpandInputFolders(const std::vector<std::string>& paths, std::ostream& err, bool& allOk);

// Measures as MeasureRows does, telling on err what failed (and, with options.progress, which
// step runs and how long is left).
std::vector<CompareRow> MeasureCompare(const CompareOptions& options, std::ostream& err, bool& allOk);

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
