/*
 * Turns comparison rows into the points of a chart that sets compression ratio against speed or
 * end-to-end time. ChartPoints keeps the rows of one file, takes the x figure the mode asks for,
 * adds the hover text and the interval bar, and drops points the axes cannot place. The points
 * that remain go to ParetoFront together, so the front is judged among drawn points and a dropped
 * row cannot affect it.
 */
#include "app/workbench/chart_points.h"

#include "app/workbench/results_model.h"
#include "bench/series.h"
#include "report/columns.h"

#include <cmath>

namespace bb {

bool Placeable(const ChartPoint& p) {
    // The lower bound on x rules out zero and negative figures. A NaN fails these comparisons, so
    // it is refused as well.
    return p.x >= 1 / kChartLimit && p.x <= kChartLimit && p.ratio >= 0 && p.ratio <= kChartLimit;
}

namespace {

// A phase's line of the hover text: its speed, with its interval, or why there is none.
QString PhaseTip(const CompareRow& row, bool decompress) {
    const auto& speed = decompress ? row.decompressMBps : row.compressMBps;
    const auto& timing = decompress ? row.decompress : row.compress;
    QString tip = QStringLiteral("\n%1 %2 MB/s")
                      .arg(QLatin1String(decompress ? "decompress" : "compress"))
                      .arg(speed.value_or(0), 0, 'f', 1);
    // An interval needs both the speed and its timing; without either, the line ends after the
    // speed.
    if (!speed || !timing) return tip;
    if (const auto bar = SpeedInterval(*speed, *timing))
        tip += QStringLiteral(", 95% interval %1\u2013%2").arg(bar->low, 0, 'f', 1).arg(bar->high, 0, 'f', 1);
    else
        tip += QStringLiteral(", %1").arg(QString::fromStdString(report::IntervalText(*timing)));
    return timing->cpuClock ? tip + QStringLiteral(", CPU time") : tip;
}

}  // namespace

QStringList ChartFiles(const std::vector<CompareRow>& rows) {
    QStringList files;
    // Remembered and added after the loop, so that the entry comes first and appears once wherever
    // its rows stand.
    bool all = false;
    for (const CompareRow& row : rows) {
        if (row.allFiles) {
            all = true;
            continue;
        }
        const QString file = QString::fromStdString(row.file);
        // Files keep the order in which the rows first name them, without repeats.
        if (!files.contains(file)) files << file;
    }
    if (all) files.prepend(QStringLiteral("all files"));
    return files;
}

std::vector<ChartPoint> ChartPoints(const std::vector<CompareRow>& rows, const QString& file, ChartMode mode,
                                    double linkMbps, std::optional<std::size_t> chosen) {
    std::vector<ChartPoint> points;
    const std::string wanted = file.toStdString();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const CompareRow& row = rows[i];
        if (row.file != wanted || row.failed || !row.ratio) continue;
        std::optional<double> x;
        if (mode == ChartMode::CompressSpeed) x = row.compressMBps;
        if (mode == ChartMode::DecompressSpeed) x = row.decompressMBps;
        if (mode == ChartMode::EndToEnd) x = EndToEndSeconds(row, linkMbps);
        // A row without the figure this mode draws gets no point, though it may have one in
        // another mode.
        if (!x) continue;
        ChartPoint point;
        point.label = QString::fromStdString(row.codec);
        // Series by family, as the report's chart draws its curves.
        point.codec = QString::fromStdString(CodecFamily(row.codec));
        // memcpy's copy speed would squash every codec into a corner; end to end it stands for
        // sending the file as it is, a real choice.
        if (mode != ChartMode::EndToEnd && point.codec == QLatin1String("memcpy")) continue;
        point.level = row.level.value_or(0);
        point.x = *x;
        point.ratio = *row.ratio;
        // chosen is an index into rows, not into points: with chosen at 3 and one earlier row
        // skipped, the third point is marked. An empty chosen matches no row.
        point.chosen = chosen == i;
        point.tip = QStringLiteral("%1\nratio %2").arg(point.label).arg(*row.ratio, 0, 'f', 4) + PhaseTip(row, false) +
                    PhaseTip(row, true);
        // The bar of the speed drawn, where the axis can place both its ends.
        const auto& timing = mode == ChartMode::CompressSpeed ? row.compress : row.decompress;
        if (mode != ChartMode::EndToEnd && timing) point.bar = SpeedInterval(*x, *timing);
        // Tests a bar's end as if the point itself stood there, at the same ratio.
        const auto placeable = [&point](double at) {
            ChartPoint end = point;
            end.x = at;
            return Placeable(end);
        };
        // One end out of range drops the whole bar, while the point can still be drawn.
        if (point.bar && !(placeable(point.bar->low) && placeable(point.bar->high))) point.bar.reset();
        // The end-to-end time goes into the hover text in each mode, whenever the row has the
        // figures for it.
        if (const auto seconds = EndToEndSeconds(row, linkMbps))
            point.tip += QStringLiteral("\nend to end %1 s at %2 Mbit/s").arg(*seconds, 0, 'g', 4).arg(linkMbps);
        // A log axis takes no zero, and no figure past what it can place.
        if (Placeable(point)) points.push_back(point);
    }
    std::vector<FrontPoint> figures;
    // Filled in the order of points, so that front[i] below belongs to points[i].
    for (const ChartPoint& p : points) figures.push_back({p.x, p.ratio});
    // The flag is set end to end, where x is a time and less is better; in the speed modes more is
    // better.
    const std::vector<bool> front = ParetoFront(figures, mode == ChartMode::EndToEnd);
    for (std::size_t i = 0; i < points.size(); ++i) points[i].front = front[i];
    return points;
}

QString ChartXTitle(ChartMode mode, double linkMbps) {
    switch (mode) {
        case ChartMode::CompressSpeed: return QStringLiteral("compress MB/s, median of the rounds");
        case ChartMode::DecompressSpeed: return QStringLiteral("decompress MB/s, median of the rounds");
        case ChartMode::EndToEnd:
            return QStringLiteral("compress + transfer at %1 Mbit/s + decompress, seconds").arg(linkMbps);
    }
    return {};
}

}  // namespace bb
