#include "app/workbench/chart_view.h"

#include <QChart>
#include <QCursor>
#include <QGraphicsSimpleTextItem>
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
    // Antialiased markers and their hover state reach past the rectangles Qt Charts reports as
    // changed; repainting only those left fragments of old markers on screen.
    setViewportUpdateMode(QGraphicsView::FullViewportUpdate);
    chart()->legend()->setAlignment(Qt::AlignRight);
    chart()->setMargins(QMargins(4, 4, 4, 4));
    connect(chart(), &QChart::plotAreaChanged, this, [this] { PlaceLabels(); });
}

// The chart and its items go in QChartView's destructor, after this class' members: nothing of
// theirs may call back into this object then.
ResultsChart::~ResultsChart() { disconnect(chart(), nullptr, this, nullptr); }

QStringList ResultsChart::PointLabels() const {
    QStringList texts;
    for (const LevelLabel& label : labels_) texts << label.item->text();
    return texts;
}

void ResultsChart::PlaceLabels() {
    for (const LevelLabel& label : labels_)
        label.item->setPos(chart()->mapToPosition(label.at, label.series) +
                           QPointF(5, -label.item->boundingRect().height()));
}

void ResultsChart::Hovered(const std::vector<ChartPoint>& group, const QPointF& at, bool state) {
    viewport()->update();
    if (!state || group.empty()) {
        QToolTip::hideText();
        return;
    }
    // The nearest of the codec's points, on the log scale along x.
    const ChartPoint* nearest = &group.front();
    double best = 1e300;
    for (const ChartPoint& p : group) {
        const double d = std::abs(std::log10(p.x) - std::log10(std::max(at.x(), 1e-12))) + std::abs(p.ratio - at.y());
        if (d < best) best = d, nearest = &p;
    }
    QToolTip::showText(QCursor::pos(), nearest->tip, viewport());
}

namespace {

// Whole decades, each end a hair outside its power of ten: the axis labels the powers of ten
// inside its range, and 10^-3 computed back from its logarithm can land just past the end, which
// left a range of one decade below 1 with a single label. Taken in logarithms, so that no end
// overflows however large the figures.
void FitDecades(QLogValueAxis& x, const std::vector<ChartPoint>& points) {
    double minX = points.front().x, maxX = minX;
    for (const ChartPoint& p : points) {
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
    }
    x.setRange(std::pow(10, std::floor(std::log10(minX))) * (1 - 1e-9),
               std::pow(10, std::ceil(std::log10(maxX) + std::log10(1.0001))) * (1 + 1e-9));
}

}  // namespace

void ResultsChart::Show(const std::vector<ChartPoint>& given, const QString& xTitle) {
    // Only what the axes can place: an infinite end given to the log axis sends it and its domain
    // setting each other's range until the stack runs out.
    std::vector<ChartPoint> points;
    std::copy_if(given.begin(), given.end(), std::back_inserter(points), Placeable);
    QChart* c = chart();
    for (const LevelLabel& label : labels_) delete label.item;
    labels_.clear();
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
    c->addAxis(x, Qt::AlignBottom);
    c->addAxis(y, Qt::AlignLeft);
    double maxRatio = 0;
    for (const ChartPoint& p : points) maxRatio = std::max(maxRatio, p.ratio);
    const RatioAxis ticks = NiceRatioAxis(maxRatio);
    y->setRange(0, ticks.max);
    y->setTickCount(ticks.intervals + 1);
    y->setLabelFormat(QStringLiteral("%.%1f").arg(ticks.decimals));
    if (points.empty()) {
        x->setRange(1, 10000);
        return;
    }

    // One series per codec in the order first seen, its points ordered along x. Each series'
    // hover handler holds its own copy of the points: the caller's vector is gone by then.
    std::vector<QString> order;
    std::map<QString, std::vector<ChartPoint>> byCodec;
    for (const ChartPoint& p : points) {
        if (!byCodec.count(p.codec)) order.push_back(p.codec);
        byCodec[p.codec].push_back(p);
    }
    for (std::size_t i = 0; i < order.size(); ++i) AddCodecSeries(order[i], std::move(byCodec[order[i]]), i, x, y);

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
        Attach(line, x, y);
    }
    FitDecades(*x, points);
    PlaceLabels();
}

void ResultsChart::Attach(QLineSeries* series, QAbstractAxis* x, QAbstractAxis* y) {
    chart()->addSeries(series);
    series->attachAxis(x);
    series->attachAxis(y);
}

void ResultsChart::AddCodecSeries(const QString& codec, std::vector<ChartPoint> group, std::size_t index,
                                  QAbstractAxis* x, QAbstractAxis* y) {
    std::sort(group.begin(), group.end(), [](const ChartPoint& a, const ChartPoint& b) { return a.x < b.x; });
    auto* series = new QLineSeries;
    series->setName(codec);
    series->setPointsVisible(true);
    series->setMarkerSize(7);
    // A qualitative palette: neighbouring codecs get colours far apart.
    static const QRgb palette[] = {0x1f77b4, 0xff7f0e, 0x2ca02c, 0xd62728, 0x9467bd, 0x8c564b,
                                   0xe377c2, 0x7f7f7f, 0xbcbd22, 0x17becf, 0x393b79, 0xad494a};
    const QColor colour(palette[index % std::size(palette)]);
    QPen pen{colour};
    pen.setWidthF(1.5);
    series->setPen(pen);
    for (const ChartPoint& p : group) series->append(p.x, p.ratio);
    Attach(series, x, y);
    // A codec drawn at several levels names each point's level beside it.
    const bool levels =
        std::any_of(group.begin(), group.end(), [&](const ChartPoint& p) { return p.label != group.front().label; });
    if (levels)
        for (const ChartPoint& p : group) {
            auto* item = new QGraphicsSimpleTextItem(
                p.label.left(p.label.indexOf(QLatin1String(" +"))).section(QLatin1Char(':'), 1), chart());
            item->setBrush(colour.darker(130));
            item->setZValue(10);
            labels_.push_back({item, series, QPointF(p.x, p.ratio)});
        }
    connect(series, &QXYSeries::hovered, this,
            [this, group = std::move(group)](const QPointF& at, bool state) { Hovered(group, at, state); });
}

}  // namespace bb
