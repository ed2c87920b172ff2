// What the workbench's chart draws, worked out without a display: one point per row of the chosen
// file, its x by the chart mode, and which points lie on the Pareto front of that mode.
#pragma once

#include <QString>
#include <QStringList>
#include <cstddef>
#include <optional>
#include <vector>

#include "bench/measure.h"
#include "report/chart_style.h"

namespace bb {

enum class ChartMode { CompressSpeed, DecompressSpeed, EndToEnd };

struct ChartPoint {
    QString codec;  // the series: the codec's name without the level
    QString label;  // the row's codec label, "zstd:3"
    int level = 0;
    double x = 0;      // MB/s, or seconds end to end
    double ratio = 0;  // compressed / source
    bool front = false;
    QString tip;  // the figures, for the hover text
    // The speed's 95% interval, MB/s, drawn as a bar along x; none end to end, below six rounds,
    // or where an end cannot be placed.
    std::optional<SpeedRange> bar{};
    bool chosen = false;  // the Choose panel's winner: ringed, and named in the legend
};

// The largest speed, time or ratio the chart places, and the inverse the least speed or time: far
// beyond any real figure, and far inside what a double and the chart's log axis can take.
constexpr double kChartLimit = 1e30;
// Whether the chart can place p: x positive and its ratio not negative, both finite and within
// kChartLimit. Other points, forged or broken, are left out. (A bar is kept only where both its
// ends are placeable.)
bool Placeable(const ChartPoint& p);

// The files the chart can show: "all files" first when the rows have it, then each file.
QStringList ChartFiles(const std::vector<CompareRow>& rows);
// The points of file's rows that have the figures mode needs, in row order. On the front: no other
// point is both at least as good in x (faster, or fewer seconds) and smaller, and one of them
// strictly. memcpy is drawn only end to end, where it stands for sending the file as it is.
// chosen, an index into rows, marks the Choose panel's winner.
std::vector<ChartPoint> ChartPoints(const std::vector<CompareRow>& rows, const QString& file, ChartMode mode,
                                    double linkMbps, std::optional<std::size_t> chosen = std::nullopt);
QString ChartXTitle(ChartMode mode, double linkMbps);

}  // namespace bb
