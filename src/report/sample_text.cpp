/*
 * Turns the estimates attached to a run's rows into English text. WordsOf breaks one row's
 * estimate into phrases, EstimateLine joins them, and EstimateLines puts EstimateHeadline above a
 * line for each estimated row. The number helpers at the top choose units and decimals, so that an
 * estimate and the ends of its interval read on the same scale. Nothing is kept between calls, so
 * they may come in any order; WordsOf alone needs a row whose estimate is set.
 */
#include "report/sample_text.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numeric>
#include <set>

#include "bench/sample.h"
#include "report/columns.h"
#include "report/text.h"

namespace bb::report {
namespace {

// Bytes in powers of 1000, as speeds are: the scale and its unit for a figure of this size.
std::pair<double, const char*> ByteUnit(double bytes) {
    static constexpr std::pair<double, const char*> kUnits[] = {
        {1e15, "PB"}, {1e12, "TB"}, {1e9, "GB"}, {1e6, "MB"}, {1e3, "kB"}};
    // The units run from largest to smallest, so the first that fits is the largest one not above
    // the figure; the order must stay. Below 1000 the scale is 1, which callers test for to print
    // whole bytes.
    for (const auto& unit : kUnits)
        if (bytes >= unit.first) return unit;
    return {1, "bytes"};
}

// Decimals that show value to three significant figures (none for a whole number of bytes).
int Decimals(double value) {
    // Zero, negative and non-finite values have no usable logarithm, and casting such a result to
    // int would be undefined.
    if (!(value > 0) || !std::isfinite(value)) return 0;
    // 37.5 has a logarithm of about 1.57, floored to 1, so it gets one decimal; 0.0123 floors to
    // -2 and gets four.
    return std::clamp(2 - static_cast<int>(std::floor(std::log10(value))), 0, 6);
}

// "1.20 GB", "512 bytes".
std::string BytesFigure(double bytes) {
    const auto [scale, unit] = ByteUnit(bytes);
    return Fixed(bytes / scale, scale == 1 ? 0 : Decimals(bytes / scale)) + " " + unit;
}

// "375 MB (366 to 384 MB)": the interval's ends in the figure's unit and decimals.
std::string BytesWithInterval(double bytes, double low, double high) {
    // Unit and decimals come from the estimate alone, so a low end under the unit stays in it:
    // 1.2e9 with a low of 0.95e9 starts "1.20 GB (0.95 to".
    const auto [scale, unit] = ByteUnit(bytes);
    const int decimals = scale == 1 ? 0 : Decimals(bytes / scale);
    return Fixed(bytes / scale, decimals) + " " + unit + " (" + Fixed(low / scale, decimals) + " to " +
           Fixed(high / scale, decimals) + " " + unit + ")";
}

// A share as given on the command line: "5%", "0.5%", "100%".
std::string PercentOf(double rate) {
    char text[32];
    // %g keeps six significant digits and drops trailing zeros, which hides the binary rounding of
    // rate * 100.
    std::snprintf(text, sizeof text, "%g%%", rate * 100);
    return text;
}

const char* UnitWord(const CompareRow& row, std::int64_t count) {
    // Records are tested before the block size, so a row with both is counted in records.
    if (row.records > 0) return count == 1 ? "record" : "records";
    if (row.blockSize > 0) return count == 1 ? "block" : "blocks";
    return count == 1 ? "file" : "files";
}

}  // namespace

std::string CountText(std::int64_t count) {
    std::string digits = std::to_string(count < 0 ? -count : count);
    // Commas go in from the right, so the positions still to come don't shift: 1234567 becomes
    // 1234,567, then 1,234,567. The sign is added afterwards and never counts as a digit.
    for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3)
        digits.insert(static_cast<std::size_t>(at), 1, ',');
    return count < 0 ? "-" + digits : digits;
}

std::string ShardText(const ShardSpec& shard) {
    return "shard " + std::to_string(shard.k) + " of " + std::to_string(shard.n);
}

std::string SampleText(const SampleSpec& sample) {
    return "sample " + PercentOf(sample.rate) + " (seed " + std::to_string(sample.seed) + ", strata by " +
           StrataByName(sample.by) + ")";
}

EstimateWords WordsOf(const CompareRow& row) {
    const SampleEstimate& e = *row.estimate;
    EstimateWords words;
    words.label = row.codec;
    if (row.blockSize > 0) words.label += ", block " + SizeText(row.blockSize);
    if (row.threads > 1) words.label += ", " + std::to_string(row.threads) + " threads";
    // Three decimals, more where a small ratio would lose its figures.
    const int decimals = std::max(3, Decimals(std::min(e.ratio, e.low)));
    // With a ratio of 0.00456 and a low end of 0.00441, the smaller gives five decimals, and all
    // three figures use them.
    words.ratio = Fixed(e.ratio, decimals) + " (" + Fixed(e.low, decimals) + " to " + Fixed(e.high, decimals) + ")";
    const auto whole = static_cast<double>(e.wholeBytes);
    words.whole = BytesFigure(whole);
    words.compressed = BytesWithInterval(e.ratio * whole, e.low * whole, e.high * whole);
    words.units = CountText(e.units) + " " + UnitWord(row, e.units);
    if (e.unseenBytes > 0)
        words.unseen = std::to_string(e.unseenStrata) + (e.unseenStrata == 1 ? " stratum (" : " strata (") +
                       BytesFigure(static_cast<double>(e.unseenBytes)) +
                       ") had no unit in the sample: taken at the sample's ratio";
    return words;
}

std::string EstimateLine(const EstimateWords& words) {
    std::string line = words.label + ": ratio " + words.ratio + ", " + words.whole + " -> " + words.compressed +
                       ", from " + words.units;
    if (!words.unseen.empty()) line += "; " + words.unseen;
    return line;
}

bool AnyEstimate(const std::vector<CompareRow>& rows) {
    return std::any_of(rows.begin(), rows.end(), [](const CompareRow& r) { return r.estimate.has_value(); });
}

std::string EstimateHeadline(const std::vector<CompareRow>& rows, const RunSettings* settings) {
    const bool sampled = settings != nullptr && settings->sample.On();
    std::string text = "Estimated for the whole ";
    text += settings != nullptr && settings->shard.On() ? "of " + ShardText(settings->shard) : std::string("input");
    if (!sampled) text += " from a sample";
    else
        text += " from a " + PercentOf(settings->sample.rate) + " sample (seed " +
                std::to_string(settings->sample.seed) + ", strata by " + StrataByName(settings->sample.by) + ")";
    // A file has a row for each codec or setting it was measured with; the set counts it once.
    std::set<std::string> measured;
    for (const CompareRow& row : rows)
        if (!row.allFiles && row.records == 0) measured.insert(row.file);
    std::vector<std::string> parts;
    if (sampled && !settings->strata.empty()) {
        const std::int64_t files = std::accumulate(settings->strata.begin(), settings->strata.end(), std::int64_t{0},
                                                   [](std::int64_t sum, const Stratum& s) { return sum + s.files; });
        parts.push_back((measured.empty() ? "" : CountText(static_cast<std::int64_t>(measured.size())) + " of ") +
                        CountText(files) + (files == 1 ? " file" : " files"));
    }
    // Without strata in the settings, the count comes from the first estimated row, later ones
    // being read only while it is still 0.
    int strata = sampled ? static_cast<int>(settings->strata.size()) : 0;
    for (const CompareRow& row : rows)
        if (strata == 0 && row.estimate) strata = row.estimate->strata;
    parts.push_back(std::to_string(strata) + (strata == 1 ? " stratum" : " strata"));
    text += ": " + parts.front();
    // The strata part is always present, so front() is valid; when it is the only part, adding
    // back() would print it twice.
    if (parts.size() > 1) text += ", " + parts.back();
    return text;
}

std::vector<std::string> EstimateLines(const std::vector<CompareRow>& rows, const RunSettings* settings) {
    std::vector<std::string> lines;
    // Checked first so that a run without estimates gets no headline either.
    if (!AnyEstimate(rows)) return lines;
    lines.push_back(EstimateHeadline(rows, settings));
    for (const CompareRow& row : rows)
        if (row.estimate) lines.push_back(EstimateLine(WordsOf(row)));
    return lines;
}

}  // namespace bb::report
