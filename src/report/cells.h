// The cells of a compare row as text, shared by the table, Markdown and CSV writers.
#pragma once

#include <array>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

#include "bench/measure.h"
#include "report/text.h"

namespace bb::report {

// One compare row as display text. The members stand in column order, and the headings, the
// alignment flags and AsArray rely on it, so a new column must go into each at the same place.
struct Cells {
    std::string file, codec, source, compressed, ratio, compress, decompress, verified;
};

// missing is the text for an absent figure, which lets each writer choose its own; the file, codec
// and source size need no such fallback.
inline Cells TextCells(const CompareRow& row, std::string_view missing) {
    const auto opt = [&](const std::optional<double>& v, int decimals) {
        return v ? bb::Fixed(*v, decimals) : std::string(missing);
    };
    // failed is tested before verified, so a failed row reads "failed" whatever its verified flag
    // says; "NO" is left for a row that did not fail but was not verified.
    return {row.file,
            row.codec,
            std::to_string(row.sourceBytes),
            row.compressedBytes ? std::to_string(*row.compressedBytes) : std::string(missing),
            opt(row.ratio, 4),
            opt(row.compressMBps, 2),
            opt(row.decompressMBps, 2),
            row.failed     ? "failed"
            : row.verified ? "yes"
                           : "NO"};
}

inline const Cells kHeadings{"file",  "codec",         "source",          "compressed",
                             "ratio", "compress MB/s", "decompress MB/s", "verified"};
// Indices 2 to 6, the source size through the decompress speed, are figures and align right; the
// three text columns align left.
constexpr bool kRightAligned[8] = {false, false, true, true, true, true, true, false};

// Taken by value so that the strings can be moved out: a temporary gives up its text, while a
// constant such as kHeadings is copied first and stays whole.
inline std::array<std::string, 8> AsArray(Cells c) {
    return {std::move(c.file),  std::move(c.codec),    std::move(c.source),     std::move(c.compressed),
            std::move(c.ratio), std::move(c.compress), std::move(c.decompress), std::move(c.verified)};
}

// The four writers behind WriteCompareRows.
void WriteTable(const std::vector<CompareRow>& rows, std::ostream& out);
void WriteMarkdown(const std::vector<CompareRow>& rows, std::ostream& out);
void WriteCsv(const std::vector<CompareRow>& rows, std::ostream& out);
void WriteJson(const std::vector<CompareRow>& rows, std::ostream& out);

}  // namespace bb::report
