// The workbench's chart: ratio against speed (or end-to-end time) on a log axis, a series per
// codec with its levels joined, the Pareto front dashed, the figures on hover.
#pragma once

#include <QChartView>
#include <vector>

#include "app/workbench/chart_points.h"

namespace bb {

class ResultsChart : public QChartView {
    Q_OBJECT

public:
    explicit ResultsChart(QWidget* parent = nullptr);
    void Show(const std::vector<ChartPoint>& points, const QString& xTitle);
    // The points drawn (the front's line not counted).
    int PointCount() const { return pointCount_; }

private:
    int pointCount_ = 0;
};

}  // namespace bb
