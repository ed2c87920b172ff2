// The columns of compare's rows as text: the table and Markdown show the same ones, the optional
// ones only where some row needs them; CSV and JSON always carry every figure.
#pragma once

#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "bench/machine.h"
#include "bench/measure.h"
#include "report/grid.h"

namespace bb::report {

struct Column {
    std::string heading;
    bool right;  // right-aligned (numbers)
    std::function<std::string(const CompareRow&)> cell;
};

// The table's and Markdown's columns for these rows; a missing figure reads missing. With a link
// speed (10^6 bit/s) above 0, also each row's time end to end over it.
std::vector<Column> TextColumns(const std::vector<CompareRow>& rows, const std::string& missing, double linkMbps = 0);
// What the marks of these rows mean (a tie with the file's fastest, a headline of CPU time), one
// line each, for under the table; empty when no row has one.
std::vector<std::string> RowsLegend(const std::vector<CompareRow>& rows);

// Bytes as "512", "64K", "1.5M", "2G": powers of 1024, at most one decimal.
std::string SizeText(std::int64_t bytes);
// A speed in MB/s from bytes and seconds; empty when there are no seconds.
std::optional<double> Speed(std::int64_t bytes, double seconds);
// How many rounds a figure stands on: 0 for a run saved before the rounds were kept.
std::size_t RoundCount(const Timing& timing);
// The headline's 95% interval as +- percent of it ("1.2"), or "n=3, no interval" below six
// rounds, or "no interval" for a run saved without its rounds.
std::string IntervalText(const Timing& timing);
// The ends of the headline's interval as speeds: the low speed is of the interval's high seconds.
std::optional<double> IntervalLowSpeed(std::int64_t bytes, const Timing& timing);
std::optional<double> IntervalHighSpeed(std::int64_t bytes, const Timing& timing);
// The headline's clock: "cpu" or "wall".
const char* ClockText(const Timing& timing);
// The verification cell: "yes", "NO" or "failed".
std::string VerifiedText(const CompareRow& row);
// A change judged by a test (it has a margin): "+4.0% +- 1.2%" (a plus-minus sign) when real, else
// "no difference".
// One of a run saved without its rounds: "+3.1%", with "~" before it when within the runs' spreads.
std::string ChangeText(const CompareRow::Change& change);

// A row's time to compress, send over the link and decompress, in seconds: the one figure every
// writer shows for it. None without a link or the figures.
std::optional<double> EndToEndFigure(const CompareRow& row, double linkMbps);
// That time as a cell: four significant figures.
std::string EndToEndCell(const CompareRow& row, double linkMbps, const std::string& missing);

// The rows as text in the table's and Markdown's columns, as the writers lay them out.
Grid RowsGrid(const std::vector<CompareRow>& rows, double linkMbps = 0);

}  // namespace bb::report
