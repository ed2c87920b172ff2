// The compare command's command line: its words made into the options of one compare.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "bench/catalogue/catalogue.h"
#include "bench/compare.h"
#include "core/error.h"
#include "report/formats.h"

namespace bb {

// A command line the compare command cannot make sense of; the caller shows the usage.
class UsageError : public Error {
public:
    using Error::Error;
};

// What compare is asked to do (the measurement, the machine, the order) and what it prints and writes.
struct CompareOptions : CompareRequest {
    CompareFormat format = CompareFormat::Table;
    std::string chartPath;     // empty: no chart
    std::string baselinePath;  // empty: no comparison with an earlier run
    bool progress = false;     // a progress line on the error stream
    std::string saveDictPath;  // empty: the trained dictionary is not written
    bool force = false;        // --save-dict may replace an existing regular file
    std::string commandLine;   // as the JSON records it; set by the program, not parsed
    ChooseCriteria criteria;   // the choosing options (choose_args.h): the link's end-to-end column and the choice
    bool objectiveGiven = false;  // --objective was given (else it follows --cost and --link)
};

// Parses the words after "compare". --codecs takes NAME[:LEVEL[,LEVEL...]] items, separated by
// commas or given as several words, as ParseCodecList reads them. Without --codecs the window's
// six rows and memcpy are taken. --records files|lines, --dict SIZE[,SIZE...], --train-every N,
// --batch N[,N...] and --save-dict FILE (with --force) measure records. --precision takes a percentage ("1%", "0.5%";
// "0%": off) and --max-time seconds no fewer than --time's; the defaults are bench/results.h's,
// the cap at least --time when not given. The files stay as given (folders are walked
// when the run starts); the chart, the dictionary and the baseline become the request's outputs
// and files read. Throws UsageError for an unknown option, codec or level (listing what exists),
// a bad number or size, a missing value, settings that contradict each other, or no file.
CompareOptions ParseCompareArgs(const std::vector<std::string>& args, std::span<const CatalogueCodec> catalogue);

// compare's usage, for --help and beside a usage error; its defaults are read from the constants
// of bench/results.h.
std::string CompareUsage();

// What compare and report parse alike. The value of the option word args[i], given as
// "--name=value" or as the next word (i then moves past it): UsageError when there is none.
std::string OptionValue(const std::vector<std::string>& args, std::size_t& i);
// --format's value: table, markdown, csv, json or html, in any case.
CompareFormat ParseFormatValue(const std::string& value);
// A size as the options take it: "4K", "64k", "1M", "2G" (powers of 1024) or plain bytes, up to
// 2^40. False for anything else.
bool ParseSize(std::string_view text, std::int64_t& bytes);
// --chart's value: the chart is always SVG, so a name that promises another format is refused.
std::string ParseChartValue(const std::string& value);

}  // namespace bb
