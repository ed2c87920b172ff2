// The compare command: its command line, and the run that measures, prints the rows and draws the
// chart.
#pragma once

#include <iosfwd>
#include <span>
#include <string>
#include <vector>

#include "bench/measure.h"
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
    std::string chartPath;  // empty: no chart
    bool progress = false;  // progress lines on the error stream
};

// Parses the words after "compare". Codec labels are looked up in table (ignoring case) and
// "memcpy"; without --codecs every row of table and then memcpy are taken. Throws UsageError
// for an unknown option or codec, a bad number, a missing value or no file.
CompareOptions ParseCompareArgs(const std::vector<std::string>& args, std::span<const CodecEntry> table);

// Measures as MeasureRows does, telling on err what failed (and, with options.progress, which
// step runs).
std::vector<CompareRow> MeasureCompare(const CompareOptions& options, std::ostream& err, bool& allOk);

// The whole command: measure, print the rows to out, write the chart when asked.
// Returns the exit status: 0 when every file was read, every step ran and every row verified,
// otherwise 1.
int RunCompare(const CompareOptions& options, std::ostream& out, std::ostream& err);

}  // namespace bb
