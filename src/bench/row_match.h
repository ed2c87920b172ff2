// Which rows of several runs are the same measurement, in one place for --baseline, report and the
// workbench: the key a row is matched by, the one matcher, the change of a speed between matched
// rows, and what a row costs end to end over a link.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "bench/measure.h"

namespace bb {

// A setting the rows put side by side may differ in: rows alike in every other setting are the
// same measurement at another thread count or block size, so that a scaling can be read.
enum class Vary { None, Threads, Block };

// What makes rows of different runs the same measurement: every setting that changes what is
// measured. The file by name and size; the codec by its setting (its name in any case, its level
// and its filter: "LZ4" as the window's row names it and "LZ4:1" are one setting, as are "ZLib"
// and "zlib:1"); the block size and threads; the records with their rule and dictionary. Settings
// added later that change what is measured (a cache mode, a batch, a sample) belong here, so that
// every comparison keys its rows alike. The codec's label as the row shows it rides along, for
// the writers, and is not compared.
struct RowKey {
    std::string file;
    std::int64_t sourceBytes = 0;
    std::string codec;  // the label, as shown
    std::optional<int> level;
    std::int64_t blockSize = 0;  // -1 when the block size varies
    unsigned threads = 1;        // 0 when the threads vary
    std::int64_t records = 0;
    std::string recordsRule;  // which records trained the dictionary: the rest were measured
    std::int64_t dictBytes = 0;
    std::int64_t batch = 1;
    std::string setting;  // the codec's name in lower case and its filter, without the level

    auto Compared() const {
        return std::tie(file, sourceBytes, setting, level, blockSize, threads, records, recordsRule, dictBytes,
                        batch);
    }
    friend auto operator<=>(const RowKey& a, const RowKey& b) { return a.Compared() <=> b.Compared(); }
    friend bool operator==(const RowKey& a, const RowKey& b) { return a.Compared() == b.Compared(); }
};
// A label's setting as RowKey compares it: "zstd:3 +shuffle:4" is "zstd +shuffle:4" and its level
// 3 goes to level (the label's level is the one shown), "LZ4" is "lz4" with level as it is.
std::string CodecSetting(std::string_view label, std::optional<int>& level);
RowKey KeyOf(const CompareRow& row, Vary vary = Vary::None);

// The varied setting's value of a row: its threads, or its block size (0: the whole file).
std::int64_t VariedValue(const CompareRow& row, Vary vary);

// A row as a message names it: "f.txt with zstd:3"; and its other settings: "1000 bytes, block
// 65536, 2 threads".
std::string RowText(const CompareRow& row);
std::string SettingsText(const CompareRow& row);

// Throws Error when two of a run's rows have one key, naming the run and the first such pair of
// rows by number and what they measure: no row of another run could be matched to one of them.
void RefuseRepeatedKeys(const std::vector<CompareRow>& rows, std::string_view name, Vary vary = Vary::None);

// The change of the speed from before to now. With the rounds' figures on both sides, the verdict
// of CompareTimings (inference.h) over them: noise unless a test finds the change real and beyond
// the noise threshold, with the margin of its interval. Runs saved without rounds keep the rule
// they were written under: the fastest speeds, noise when the two runs' spreads (p10 to p90)
// overlap, no margin. None when either timing is missing or zero.
std::optional<CompareRow::Change> SpeedChange(const std::optional<Timing>& now, const std::optional<Timing>& before);

// The runs to match: a name for the messages and the rows.
struct RowSet {
    std::string name;
    const std::vector<CompareRow>* rows = nullptr;
};

// Rows of several runs matched by key, one cell per run (empty where the run has no such row).
struct MatchedRow {
    RowKey key;
    std::vector<std::optional<CompareRow>> cells;
};
struct RowMatches {
    std::vector<MatchedRow> shared;   // rows every run has, in the order they first appear
    std::vector<MatchedRow> partial;  // rows some run lacks: listed, not dropped
};

// The matcher. From the second run on, each cell's changes are against the first run's row of
// the same key (whatever changes the rows carried are dropped); a row whose file the first run
// measured at another size, with the same settings, gets no change but a note saying so. Throws
// Error, naming the run and both rows, when a run has two rows of one key.
RowMatches MatchRows(const std::vector<RowSet>& runs, Vary vary = Vary::None);

// Sets each row's changes against the row of the same key in an earlier run, by MatchRows; rows
// without one get none, rows whose file had another size there a note. Throws as MatchRows,
// naming the runs by the names given, before any row is changed.
void ApplyBaseline(std::vector<CompareRow>& rows, const std::vector<CompareRow>& baseline,
                   const std::string& baselineName = "the baseline", const std::string& rowsName = "this run");

// Compress, send compressedBytes over a link of linkMbps (10^6 bit/s) and decompress, from the
// headline figures (the medians of the rounds): seconds, the value of EndToEndOf's total
// (choose.h), so that every front end shows one figure. Empty without a link speed or a figure.
std::optional<double> EndToEndSeconds(const CompareRow& row, double linkMbps);

}  // namespace bb
