// The compare rows in the four output formats: an aligned table for the terminal, Markdown, CSV
// and JSON; and the rows of an earlier run read back from its JSON.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bench/choose.h"
#include "bench/machine.h"
#include "bench/measure.h"
#include "bench/row_match.h"

namespace bb {

enum class CompareFormat { Table, Markdown, Csv, Json, Html };

// The format a --format word names (table, markdown, csv, json, html; case ignored), or none.
std::optional<CompareFormat> CompareFormatNamed(std::string_view word);
// The format a file name asks for by its extension, one of those words or .md or .htm: "r.html"
// gets the page --format html writes; a name without such an extension gets the table.
CompareFormat CompareFormatForFile(std::string_view path);

// How a run was made, beside what it ran on: a pinned run cannot otherwise be told from one that
// was not. Saved in the JSON from schema 2 on.
struct RunSettings {
    std::string date;           // when it was written, UTC: "2026-12-17T21:30:05Z"
    std::string commandLine;    // the words as given, each quoted where the shell needs it
    double minSeconds = 1;      // --time
    std::int64_t minLoops = 1;  // --loops
    std::optional<int> pinCpu;  // --pin; empty: not pinned
    double precision = 0;       // --precision, a share (0.02: 2%); 0: none (or saved before it was)
    double maxSeconds = 0;      // --max-time; 0: none
    double linkMbps = 0;        // --link, 10^6 bit/s: the end-to-end figures; 0: none
    SampleSpec sample{};          // --sample: off unless its rate is above 0
    ShardSpec shard{};            // --shard K/N: off unless N is above 0
    std::vector<Stratum> strata{};  // over a sample: the whole input's (this shard's) strata
};
// The JSON's schema: 2 adds "schema" and "run"; 3 makes each phase's headline the median of its
// rounds (of the clock it names) with its interval, and keeps the rounds' figures, the round group
// and the ties; a file without "schema" is of 1.
constexpr int kJsonSchema = 3;
// The date and time now, UTC, as RunSettings::date holds it.
std::string UtcNow();
// Words as one command line, each quoted where the shell needs it.
std::string CommandLineText(const std::vector<std::string>& words);

// The rows in one of the formats, to out: the one-run table of the writers (writers.h). JSON,
// Markdown and HTML also say what was measured on, when machine is given; HTML is a page of its
// own with the chart. JSON also records settings, when given.
// With settings->linkMbps above 0 the rows carry their end-to-end time over the link; with
// criteria given (ChooseCriteria::Given), the table, Markdown and HTML end with the choice.
void WriteCompareRows(const std::vector<CompareRow>& rows, CompareFormat format, std::ostream& out,
                      const MachineInfo* machine = nullptr, const RunSettings* settings = nullptr,
                      const ChooseCriteria* criteria = nullptr);

// The rows of a JSON document that WriteCompareRows wrote (file, codec, block size, threads and
// the figures of both phases). Throws Error, starting with name, for text that is not such a
// document: bad syntax, a row without one of those fields, a field of the wrong kind (a string
// for a number, a fraction for a count), two rows of one key (KeyOf), or a ratio or speed that
// its bytes and seconds do not give within the rounding it was written with (the row takes the
// figure its bytes and seconds give). The memory taken is a small multiple of the text.
std::vector<CompareRow> ReadCompareJson(std::string_view text, std::string_view name = "JSON");

// The largest saved run read: a run keeps each row's rounds, about 2.2 KB a row, so that a run
// of 100,000 rows (a wide choose --from) takes about 220 MB; reading holds the text and the rows,
// about twice that.
// Over a sample each row also lists its units' sizes, some 17 to 21 bytes a unit ("3, 65536,
// 23456, " over the three lists), and each unit stands in its file's row and again in the "all
// files" row: a shard (or a merged run) of a million sampled pieces over three codecs is 2 x 3 x
// 1,000,000 x ~20 bytes, about 120 MB, and a million sampled lines of --records (one row per
// codec, short figures) about 40 MB. Both fit, so the cap stays; what does not is a million whole
// files, a million rows per codec whatever their units: split such a tree into more shards (some
// 30,000 files each over three codecs). report --merge reads each shard under this cap and holds
// only the rows it keeps.
constexpr std::int64_t kMaxBaselineBytes = std::int64_t{256} << 20;
// ReadCompareJson of the file at path, refused without reading it when it is no regular file
// (OpenRegularFile's reasons) or larger than kMaxBaselineBytes.
std::vector<CompareRow> ReadCompareJsonFile(const std::string& path);

// A whole run as its JSON holds it: the rows (with every figure the JSON carries: level, sizes,
// ratio, speeds, Pareto marks) and what it was measured on.
struct CompareRun {
    std::string name;                     // the file it was read from, as given
    bool hasMachine = false;              // the JSON had a "machine" section
    MachineInfo machine;                  // with "libraries", when given
    int schema = 1;                       // the JSON's "schema"; 1 for files from before it was written
    std::optional<RunSettings> settings;  // the JSON's "run", when given
    std::vector<CompareRow> rows;
};
// As ReadCompareJson, also taking the machine section and the libraries, checked as strictly.
CompareRun ReadCompareRun(std::string_view text, std::string_view name = "JSON");
CompareRun ReadCompareRunFile(const std::string& path);

}  // namespace bb
