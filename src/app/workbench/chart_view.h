// The workbench's chart: ratio against speed (or end-to-end time) on a log axis, a series per
// codec with its levels joined, the Pareto front dashed, the figures on hover.
#pragma once

#include <QChartView>
#include <QStringList>
#include <vector>

#include "app/workbench/chart_points.h"

class QGraphicsSimpleTextItem;
class QXYSeries;
class QLineSeries;
class QAbstractAxis;

namespace bb {

class ResultsChart : public QChartView {
    Q_OBJECT

public:
    explicit ResultsChart(QWidget* parent = nullptr);
    ~ResultsChart() override;
    // Draws the points it can place (Placeable); the chart keeps its own copy, so the hover text
    // never outlives its figures.
    void Show(const std::vector<ChartPoint>& points, const QString& xTitle);
    // The points drawn (the front's line not counted).
    int PointCount() const { return pointCount_; }
    // The level numbers written beside the points, in the order drawn.
    QStringList PointLabels() const;

private:
    struct LevelLabel {
        QGraphicsSimpleTextItem* item;
        QXYSeries* series;
        QPointF at;
    };
    void PlaceLabels();
    void Attach(QLineSeries* series, QAbstractAxis* x, QAbstractAxis* y);
    // One codec's points as a series of its own colour, its levels named, its hover text its own.
    void AddCodecSeries(const QString& codec, std::vector<ChartPoint> group, std::size_t index, QAbstractAxis* x,
                        QAbstractAxis* y);
    void Hovered(const std::vector<ChartPoint>& group, const QPointF& at, bool state);

    int pointCount_ = 0;
    std::vector<LevelLabel> labels_;
};

}  // namespace bb
