// The figures a saved run's row states, checked against the bytes and seconds beside them: those
// are what the figures were computed from, so they are the one source the row's figures are taken
// from, and a stated figure only has to agree with them.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "bench/measure.h"

namespace bb::report {

// A number as the file wrote it: its value, half a unit of its last digit ("512.50": 0.005) and
// its text for messages.
struct Written {
    double value = 0;
    double halfUnit = 0.5;
    std::string text;
};
// Half a unit of the last digit of a JSON number's text: "0.3520" 0.00005, "2.5e-04" 0.05e-04.
double HalfUnitOf(std::string_view literal);

// The speeds a phase states, in the order of its seconds (fastest, median, p10, p90, cpu, wall,
// interval low, interval high), and how precisely each of those seconds was written.
inline constexpr int kPhaseFigures = 8;
struct PhaseFigures {
    std::optional<Written> mbps[kPhaseFigures];
    double secondsHalfUnit[kPhaseFigures] = {};
    // The row's speed of the phase is its median (the phase names its clock: schema 3 on), or its
    // fastest (a run saved before, whose files rely on that).
    bool medianHeadline = false;
};
struct RowFigures {
    std::optional<Written> ratio, compressMBps, decompressMBps;
    std::optional<Written> compressRecordsPerSecond, decompressRecordsPerSecond;
    PhaseFigures compress, decompress;
};

// Checks each figure given against what the row's bytes and seconds give, within the rounding of
// both, and sets the row's ratio and speeds to what those give. Throws Error starting with place
// ("run.json: row 3: ") and naming the field, for a negative figure or one that disagrees or that
// nothing in the row gives.
void TakeRowFigures(CompareRow& row, const RowFigures& figures, const std::string& place);

}  // namespace bb::report
