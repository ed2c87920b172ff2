// A row's stated ratio and speeds against its bytes and seconds, and the rule that no two rows of
// a run measure the same thing.
#include "report/saved_figures.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "core/error.h"
#include "report/formats.h"
#include "report/text.h"

namespace bb::report {

double HalfUnitOf(std::string_view literal) {
    const std::size_t e = literal.find_first_of("eE");
    const std::string_view mantissa = literal.substr(0, e);
    const std::size_t dot = mantissa.find('.');
    const int decimals = dot == std::string_view::npos ? 0 : static_cast<int>(mantissa.size() - dot - 1);
    long exponent = 0;
    if (e != std::string_view::npos) {
        // strtol saturates; past what a double holds the unit is infinite or zero, both safe below.
        exponent = std::clamp(std::strtol(std::string(literal.substr(e + 1)).c_str(), nullptr, 10), -400L, 400L);
    }
    return 0.5 * std::pow(10.0, static_cast<double>(exponent - decimals));
}

namespace {

// What the bytes and seconds give: the value itself, and the least and most it can be once the
// seconds' own rounding is allowed for.
struct Given {
    double exact, low, high;
};

std::optional<Given> Quotient(double amount, double seconds, double halfUnit, double scale) {
    if (!(seconds > 0)) return std::nullopt;
    const double exact = amount / seconds / scale;
    const double low = amount / (seconds + halfUnit) / scale;
    const double high =
        seconds > halfUnit ? amount / (seconds - halfUnit) / scale : std::numeric_limits<double>::infinity();
    return Given{exact, low, high};
}

std::string Shown(double value) {
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%.6g", value);
    return buffer;
}

// The figure's value as the row takes it: what gives it, once it agrees with that.
std::optional<double> Checked(const std::optional<Written>& figure, const std::optional<Given>& given,
                              const std::string& place, const std::string& field, const char* kind,
                              const std::string& source, const std::string& missing) {
    if (!figure) return std::nullopt;
    const std::string stated = place + field + " is " + Printable(figure->text);
    if (!std::isfinite(figure->value)) throw Error(place + field + " is not a number");
    if (figure->value < 0) throw Error(place + field + " is not " + kind + " (it is negative)");
    if (!given) throw Error(stated + ", but " + missing + " to give it");
    if (!std::isfinite(given->exact)) throw Error(stated + ", but " + source + " gives no finite figure");
    // A relative hair for the division's own error.
    const double hair = 1e-12 * std::max(std::abs(figure->value), given->exact);
    if (figure->value + figure->halfUnit + hair < given->low || figure->value - figure->halfUnit - hair > given->high)
        throw Error(stated + ", but " + source + " gives " + Shown(given->exact));
    return given->exact;
}

constexpr const char* kPhaseSpeeds[] = {"fastest_mbps", "median_mbps", "p10_mbps", "p90_mbps", "cpu_mbps"};
constexpr const char* kPhaseSeconds[] = {"fastest_seconds", "median_seconds", "p10_seconds", "p90_seconds",
                                         "cpu_seconds"};

std::string NoTime(const char* phase) { return std::string("\"") + phase + "\" has no time above 0"; }

double SecondsAt(const Timing& t, int k) {
    const double seconds[] = {t.fastest, t.median, t.p10, t.p90, t.cpuMedian};
    return seconds[k];
}

// The phase's own speeds, and the row's headline speed; the 10th percentile of speed is the
// 90th of time, and back.
std::optional<double> TakePhase(const CompareRow& row, const std::optional<Timing>& t, const PhaseFigures& figures,
                                const std::optional<Written>& rowSpeed, const std::string& place, const char* phase) {
    const std::string in = std::string("\"") + phase + "\": ";
    for (int k = 0; k < 5; ++k) {
        const int from = k == 2 ? 3 : k == 3 ? 2 : k;
        const auto given =
            t ? Quotient(static_cast<double>(row.sourceBytes), SecondsAt(*t, from), figures.secondsHalfUnit[from], 1e6)
              : std::nullopt;
        Checked(figures.mbps[k], given, place, in + "\"" + kPhaseSpeeds[k] + "\"", "a speed",
                "\"source_bytes\" over " + in + "\"" + kPhaseSeconds[from] + "\"", NoTime(phase));
    }
    // The row's speed: the fastest's in a run saved before the rounds, the headline's (the
    // median) since, whose seconds the writer gives to 12 digits (a median written coarser would
    // pass almost any speed). Told as the fastest's when it is neither.
    const auto speedOf = [&](int k) {
        return t ? Quotient(static_cast<double>(row.sourceBytes), SecondsAt(*t, k), figures.secondsHalfUnit[k], 1e6)
                 : std::nullopt;
    };
    const std::string field = std::string("\"") + phase + "_mbps\"";
    try {
        return Checked(rowSpeed, speedOf(0), place, field, "a speed",
                       "\"source_bytes\" over " + in + "\"fastest_seconds\"", NoTime(phase));
    } catch (const Error&) {
        if (t && figures.secondsHalfUnit[1] <= t->median * 1e-9) {
            try {
                return Checked(rowSpeed, speedOf(1), place, field, "a speed", std::string(), NoTime(phase));
            } catch (const Error&) {
            }
        }
        throw;
    }
}

void CheckRecordsPerSecond(const CompareRow& row, const std::optional<Timing>& t, const PhaseFigures& figures,
                           const std::optional<Written>& stated, const std::string& place, const char* phase) {
    const auto given =
        t ? Quotient(static_cast<double>(row.records), t->fastest, figures.secondsHalfUnit[0], 1) : std::nullopt;
    Checked(stated, given, place, std::string("\"") + phase + "_records_per_second\"", "a speed",
            std::string("\"records\" over \"") + phase + "\": \"fastest_seconds\"", NoTime(phase));
}

}  // namespace

void TakeRowFigures(CompareRow& row, const RowFigures& figures, const std::string& place) {
    std::optional<Given> ratio;
    if (row.compressedBytes && row.sourceBytes > 0) {
        const double r = static_cast<double>(*row.compressedBytes) / static_cast<double>(row.sourceBytes);
        ratio = Given{r, r, r};
    }
    row.ratio =
        Checked(figures.ratio, ratio, place, "\"ratio\"", "a ratio", "\"compressed_bytes\" over \"source_bytes\"",
                "there are no \"compressed_bytes\" and \"source_bytes\" above 0");
    row.compressMBps = TakePhase(row, row.compress, figures.compress, figures.compressMBps, place, "compress");
    row.decompressMBps =
        TakePhase(row, row.decompress, figures.decompress, figures.decompressMBps, place, "decompress");
    CheckRecordsPerSecond(row, row.compress, figures.compress, figures.compressRecordsPerSecond, place, "compress");
    CheckRecordsPerSecond(row, row.decompress, figures.decompress, figures.decompressRecordsPerSecond, place,
                          "decompress");
}

}  // namespace bb::report
