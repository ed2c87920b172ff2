// The report command: the JSON of several compare runs (other machines, library versions, times)
// as one table, one column group per run.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "report/formats.h"

namespace bb {

struct ReportOptions {
    CompareFormat format = CompareFormat::Table;
    std::string chartPath;  // empty: no chart
    Vary vary = Vary::None;  // --vary threads|block: rows alike but for it side by side
    bool merge = false;  // --merge: the runs are shards (compare --shard K/N), joined into one run
    std::vector<std::string> runs;
    ChooseCriteria criteria;  // the choosing options (choose_args.h): the choice over each run's rows
};

// Parses the words after "report". Throws UsageError (see compare_args.h) for an unknown
// option, a bad format, a chart name not ending in .svg, a --vary other than threads or block, a
// choosing option it cannot take (choose_args.h), --merge with --vary, or no run.
ReportOptions ParseReportArgs(const std::vector<std::string>& args);

// Checks the chart's path, reads every run (a file that is not a compare run stops it, named,
// before anything is written), prints the table to out and writes the chart. With merge, the runs
// are shards joined into one run first (MergeShardFiles, which throws for shards that do not make
// one run), its notes on err. Returns 0, or 1 when the runs share no row or the chart could not be
// written.
int RunReport(const ReportOptions& options, std::ostream& out, std::ostream& err);

}  // namespace bb
