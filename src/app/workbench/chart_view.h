// The workbench's chart: ratio against speed (or end-to-end time) on a log axis, a series per
// codec family with its levels joined, each point in its codec's colour and shape (StyleOf, as in
// the report's chart) and named where the name fits, the Pareto front dashed, the figures of the
// point nearest the pointer on hover, each speed's interval a bar through its point, and the Choose
// panel's winner ringed and named in the legend.
#pragma once

#include <QChartView>
#include <QStringList>
#include <vector>

#include "app/workbench/chart_points.h"

class QGraphicsPathItem;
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
    // never outlives its figures. The chosen point gets a ring, a series of its own named
    // "chosen: " and chosenName (its label when empty).
    void Show(const std::vector<ChartPoint>& points, const QString& xTitle, const QString& chosenName = {});
    // The points drawn (the front's line not counted).
    int PointCount() const { return static_cast<int>(drawn_.size()); }
    // The names written beside the points, in the order drawn (families in the order first seen,
    // each along x); a name that finds no free place is left out.
    QStringList PointLabels() const;
    // The point the pointer at pos (view coordinates) is on: the nearest drawn within
    // HoverRadius, or none.
    const ChartPoint* PointNear(const QPointF& pos) const;
    // Where the i-th point drawn is, in view coordinates.
    QPointF PointPosition(std::size_t i) const;
    // The bar of the i-th point drawn, from its interval's slow end to its fast end, in view
    // coordinates; a null line for a point without one.
    QLineF BarLine(std::size_t i) const;
    // About 3 mm on this screen, in pixels: a target a hand can hit.
    double HoverRadius() const;

protected:
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    struct Drawn {
        ChartPoint point;
        QXYSeries* series;
        QGraphicsSimpleTextItem* label;
        QGraphicsPathItem* bar;  // null: no interval
    };
    // Each bar where its ends are on the axes, then each name where it covers no mark or bar.
    void PlaceBars();
    void PlaceLabels();
    void Attach(QLineSeries* series, QAbstractAxis* x, QAbstractAxis* y);
    // One family's points as a series in its colour and shape, each point's name beside it.
    void AddCodecSeries(const QString& codec, std::vector<ChartPoint> group, QAbstractAxis* x, QAbstractAxis* y);
    void AddChosenRing(const ChartPoint& point, const QString& name, QAbstractAxis* x, QAbstractAxis* y);

    std::vector<Drawn> drawn_;
};

}  // namespace bb
