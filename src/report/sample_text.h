// A run over a sample in words: which sample it was, and each estimated row's ratio and whole
// input's compressed size with their 95% intervals. Every writer shows an estimate through these,
// so the table, Markdown, HTML and CSV say the same.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "bench/measure.h"
#include "bench/sample.h"
#include "report/formats.h"

namespace bb::report {

// One row's estimate, in parts (the HTML puts them in cells).
struct EstimateWords {
    std::string label;       // "zstd:3", "LZ4, block 64K"
    std::string ratio;       // "0.312 (0.305 to 0.320)"
    std::string whole;       // the whole input's bytes: "1.20 GB"
    std::string compressed;  // its estimated compressed size: "375 MB (366 to 384 MB)"
    std::string units;       // what it stands on: "3,412 files", "950 blocks", "12,000 records"
    std::string unseen;      // strata the sample missed: "2 strata (1.20 MB) had no unit ...", else empty
};
// The words of row's estimate; row.estimate must be set.
EstimateWords WordsOf(const CompareRow& row);
// Those words as one line: "zstd:3: ratio 0.312 (0.305 to 0.320), 1.20 GB -> 375 MB (366 to 384
// MB), from 3,412 files", the strata missed after a semicolon.
std::string EstimateLine(const EstimateWords& words);

// What the estimates are of: "Estimated for the whole input from a 5% sample (seed 1, strata by
// extension): 3,412 of 61,203 files, 12 strata". The files measured are the files of the rows of
// one file each (none in a records run); the whole's, the strata's files. Without settings (a
// run saved without them) the rows' estimates give the strata's count alone.
std::string EstimateHeadline(const std::vector<CompareRow>& rows, const RunSettings* settings);
// The headline, then a line per estimated row in the rows' order; empty when no row has an
// estimate.
std::vector<std::string> EstimateLines(const std::vector<CompareRow>& rows, const RunSettings* settings);
bool AnyEstimate(const std::vector<CompareRow>& rows);

// "shard 3 of 8".
std::string ShardText(const ShardSpec& shard);
// "sample 5% (seed 1, strata by extension)".
std::string SampleText(const SampleSpec& sample);
// A count with its thousands apart: "61,203".
std::string CountText(std::int64_t count);

}  // namespace bb::report
