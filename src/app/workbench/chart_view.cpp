#include "app/workbench/chart_view.h"

#include <QChart>
#include <QCursor>
#include <QLegendMarker>
#include <QLineSeries>
#include <QLogValueAxis>
#include <QPen>
#include <QToolTip>
#include <QValueAxis>
#include <algorithm>
#include <cmath>
#include <iterator>
#include <map>

namespace bb {

ResultsChart::ResultsChart(QWidget* parent) : QChartView(parent) {
    setRenderHint(QPainter::Antialiasing);
    chart()->legend()->setAlignment(Qt::AlignRight);
    chart()->setMargins(QMargins(4, 4, 4, 4));
}

void ResultsChart::Show(const std::vector<ChartPoint>& points, const QString& xTitle) {
    QChart* c = chart();
    c->removeAllSeries();
    for (QAbstractAxis* axis : c->axes()) {
        c->removeAxis(axis);
        delete axis;
    }
    pointCount_ = static_cast<int>(points.size());

    auto* x = new QLogValueAxis;
    x->setBase(10);
    x->setLabelFormat(QStringLiteral("%g"));
    x->setTitleText(xTitle);
    x->setMinorTickCount(-1);
    auto* y = new QValueAxis;
    y->setTitleText(QStringLiteral("ratio (compressed / source)"));
    y->setLabelFormat(QStringLiteral("%.2f"));
    c->addAxis(x, Qt::AlignBottom);
    c->addAxis(y, Qt::AlignLeft);
    if (points.empty()) {
        x->setRange(1, 10000);
        y->setRange(0, 1);
        return;
    }

    // One series per codec in the order first seen, its points ordered along x.
    std::vector<QString> order;
    std::map<QString, std::vector<const ChartPoint*>> byCodec;
    for (const ChartPoint& p : points) {
        if (!byCodec.count(p.codec)) order.push_back(p.codec);
        byCodec[p.codec].push_back(&p);
    }
    const auto attach = [&](QLineSeries* series) {
        c->addSeries(series);
        series->attachAxis(x);
        series->attachAxis(y);
    };
    for (std::size_t i = 0; i < order.size(); ++i) {
        std::vector<const ChartPoint*> group = byCodec[order[i]];
        std::sort(group.begin(), group.end(), [](const ChartPoint* a, const ChartPoint* b) { return a->x < b->x; });
        auto* series = new QLineSeries;
        series->setName(order[i]);
        series->setPointsVisible(true);
        series->setMarkerSize(7);
        // A qualitative palette: neighbouring codecs get colours far apart.
        static const QRgb palette[] = {0x1f77b4, 0xff7f0e, 0x2ca02c, 0xd62728, 0x9467bd, 0x8c564b,
                                       0xe377c2, 0x7f7f7f, 0xbcbd22, 0x17becf, 0x393b79, 0xad494a};
        QPen pen{QColor(palette[i % std::size(palette)])};
        pen.setWidthF(1.5);
        series->setPen(pen);
        for (const ChartPoint* p : group) series->append(p->x, p->ratio);
        connect(series, &QXYSeries::hovered, this, [group](const QPointF& at, bool state) {
            if (!state) {
                QToolTip::hideText();
                return;
            }
            // The nearest of the codec's points, on the log scale along x.
            const ChartPoint* nearest = group.front();
            double best = 1e300;
            for (const ChartPoint* p : group) {
                const double d =
                    std::abs(std::log10(p->x) - std::log10(std::max(at.x(), 1e-12))) + std::abs(p->ratio - at.y());
                if (d < best) best = d, nearest = p;
            }
            QToolTip::showText(QCursor::pos(), nearest->tip);
        });
        attach(series);
    }

    std::vector<const ChartPoint*> front;
    for (const ChartPoint& p : points)
        if (p.front) front.push_back(&p);
    std::sort(front.begin(), front.end(), [](const ChartPoint* a, const ChartPoint* b) { return a->x < b->x; });
    if (!front.empty()) {
        auto* line = new QLineSeries;
        line->setName(QStringLiteral("Pareto front"));
        QPen pen(Qt::black);
        pen.setStyle(Qt::DashLine);
        pen.setWidthF(2);
        line->setPen(pen);
        for (const ChartPoint* p : front) line->append(p->x, p->ratio);
        attach(line);
    }

    double minX = points.front().x, maxX = minX, maxRatio = 0;
    for (const ChartPoint& p : points) {
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
        maxRatio = std::max(maxRatio, p.ratio);
    }
    x->setRange(std::pow(10, std::floor(std::log10(minX))), std::pow(10, std::ceil(std::log10(maxX * 1.0001))));
    y->setRange(0, std::ceil(maxRatio * 1.1 * 20) / 20);
}

}  // namespace bb
