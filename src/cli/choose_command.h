// The choose command: which codec setting, under the user's constraints and for the user's
// objective, from a run measured as compare measures it or from a run saved before.
#pragma once

#include <iosfwd>
#include <span>
#include <string>
#include <vector>

#include "bench/catalogue/catalogue.h"
#include "cli/compare_args.h"

namespace bb {

struct ChooseOptions {
    // What is measured, how the choice is printed (table, markdown or html), the chart, and the
    // criteria (compare.criteria). With fromPath only the format, the chart and the criteria count.
    CompareOptions compare;
    std::string fromPath;  // --from RUN.json: the run to choose from; nothing is measured
    std::string savePath;  // --save RUN.json: the measured run's JSON, to choose from again
};

// Parses the words after "choose": compare's options and files (ParseCompareArgs) with the
// choosing options, and --save FILE; or --from RUN.json with the choosing options, --format and
// --chart only. Throws UsageError for what compare refuses, a format other than table, markdown
// or html, a measuring option, a file or --save beside --from, and a missing or empty value.
ChooseOptions ParseChooseArgs(const std::vector<std::string>& args, std::span<const CatalogueCodec> catalogue);

// choose's usage, for --help and beside a usage error.
std::string ChooseUsage();

// Measures (as compare does, its messages and progress on err) or reads the run, prints the choice
// to out, then writes --save's JSON and the chart, the winner marked. Returns 0 when a setting was
// chosen and every step ran, every row verified and every output was written, otherwise 1. A run
// that cannot be read throws Error before anything is printed; --objective link over a run saved
// without a link speed, and with no --link, throws UsageError.
int RunChoose(const ChooseOptions& options, std::ostream& out, std::ostream& err);

}  // namespace bb
