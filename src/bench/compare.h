// Comparing codecs side by side: every selected row of a codec table, plus a plain memory
// copy as the baseline, run on files held in memory, with the fastest iteration of each step
// as its speed and the restored bytes checked against the source.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "bench/bench.h"

namespace bb {

// A command line the compare command cannot make sense of; the caller shows the usage.
class UsageError : public Error {
public:
    using Error::Error;
};

enum class CompareFormat { Table, Markdown, Csv, Json };

struct CompareOptions {
    std::vector<CodecEntry> codecs;  // in the order they run and appear
    std::vector<std::string> files;
    double minSeconds = 1.0;    // each step runs at least this long...
    std::int64_t minLoops = 1;  // ...and at least this many times
    CompareFormat format = CompareFormat::Table;
    std::string chartPath;  // empty: no chart
    bool progress = false;  // progress lines on the error stream
};

// The baseline row "memcpy": both steps copy the source into the destination.
const CodecEntry& MemcpyCodec();

// Parses the words after "compare". Codec labels are looked up in table (ignoring case) and
// "memcpy"; without --codecs every row of table and then memcpy are taken. Throws UsageError
// for an unknown option or codec, a bad number, a missing value or no file.
CompareOptions ParseCompareArgs(const std::vector<std::string>& args, std::span<const CodecEntry> table);

// One codec on one file. A figure is empty when the step behind it failed (or, for the ratio,
// when the source is empty). Speeds are in MB/s (10^6 bytes) of source bytes, from the fastest
// iteration.
struct CompareRow {
    std::string file;
    std::string codec;
    std::int64_t sourceBytes = 0;
    std::optional<std::int64_t> compressedBytes;
    std::optional<double> ratio;  // compressed / source
    std::optional<double> compressMBps;
    std::optional<double> decompressMBps;
    bool verified = false;
    bool failed = false;  // a step threw: the row's figures are partial
};

// Measures every codec of options on every file, in order. Files that cannot be read and steps
// that fail are reported on err and skipped or marked; restored bytes that differ from the
// source are reported on err and leave the row unverified. Writes nothing but to err.
std::vector<CompareRow> MeasureCompare(const CompareOptions& options, std::ostream& err, bool& allOk);

// The rows in one of the four formats, to out.
void WriteCompareRows(const std::vector<CompareRow>& rows, CompareFormat format, std::ostream& out);

// The chart: per file, ratio against compress and decompress speed (log scale), as a
// standalone SVG document.
std::string CompareChartSvg(const std::vector<CompareRow>& rows);

// The whole command: measure, print the rows to out, write the chart when asked.
// Returns the exit status: 0 when every file was read, every step ran and every row verified,
// otherwise 1.
int RunCompare(const CompareOptions& options, std::ostream& out, std::ostream& err);

// text as the body of a JSON string (without the quotes): quotes, backslashes and control
// characters escaped, bytes that are not UTF-8 replaced by U+FFFD.
std::string JsonEscape(std::string_view text);

}  // namespace bb
