#include "app/workbench/chart_view.h"

#include <QChart>
#include <QCursor>
#include <QGraphicsPathItem>
#include <QGraphicsSimpleTextItem>
#include <QImage>
#include <QLegendMarker>
#include <QLineSeries>
#include <QLogValueAxis>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QToolTip>
#include <QValueAxis>
#include <algorithm>
#include <cmath>
#include <iterator>
#include <map>
#include <numbers>

#include "report/chart_style.h"

namespace bb {

namespace {
constexpr int kRingSize = 25;  // the chosen point's ring, around its 13-pixel mark
constexpr QRgb kRingColour = qRgb(200, 0, 0);
}  // namespace

ResultsChart::ResultsChart(QWidget* parent) : QChartView(parent) {
    setRenderHint(QPainter::Antialiasing);
    // Antialiased markers and their hover state reach past the rectangles Qt Charts reports as
    // changed; repainting only those left fragments of old markers on screen.
    setViewportUpdateMode(QGraphicsView::FullViewportUpdate);
    chart()->legend()->setAlignment(Qt::AlignRight);
    // The legend shows each family's mark as the points have it.
    chart()->legend()->setMarkerShape(QLegend::MarkerShapeFromSeries);
    setMouseTracking(true);
    chart()->setMargins(QMargins(4, 4, 4, 4));
    connect(chart(), &QChart::plotAreaChanged, this, [this] {
        PlaceBars();
        PlaceLabels();
    });
}

// The chart and its items go in QChartView's destructor, after this class' members: nothing of
// theirs may call back into this object then.
ResultsChart::~ResultsChart() { disconnect(chart(), nullptr, this, nullptr); }

QStringList ResultsChart::PointLabels() const {
    QStringList texts;
    for (const Drawn& d : drawn_)
        if (d.label->isVisible()) texts << d.label->text();
    return texts;
}

QPointF ResultsChart::PointPosition(std::size_t i) const {
    const Drawn& d = drawn_.at(i);
    return mapFromScene(chart()->mapToScene(chart()->mapToPosition(QPointF(d.point.x, d.point.ratio), d.series)));
}

QLineF ResultsChart::BarLine(std::size_t i) const {
    const Drawn& d = drawn_.at(i);
    if (!d.bar || !d.point.bar) return {};
    const auto view = [&](double x) {
        return mapFromScene(chart()->mapToScene(chart()->mapToPosition(QPointF(x, d.point.ratio), d.series)));
    };
    return {view(d.point.bar->low), view(d.point.bar->high)};
}

double ResultsChart::HoverRadius() const { return 3.0 / 25.4 * logicalDpiX(); }

const ChartPoint* ResultsChart::PointNear(const QPointF& pos) const {
    const ChartPoint* nearest = nullptr;
    double best = HoverRadius();
    for (std::size_t i = 0; i < drawn_.size(); ++i) {
        const QPointF d = PointPosition(i) - pos;
        const double distance = std::hypot(d.x(), d.y());
        if (distance <= best) best = distance, nearest = &drawn_[i].point;
    }
    return nearest;
}

void ResultsChart::mouseMoveEvent(QMouseEvent* event) {
    QChartView::mouseMoveEvent(event);
    // The nearest point within a few millimetres, found here rather than by the series' own
    // hover, which fires only on the marker's few pixels.
    if (const ChartPoint* p = PointNear(event->position()))
        QToolTip::showText(event->globalPosition().toPoint(), p->tip, viewport());
    else
        QToolTip::hideText();
}

void ResultsChart::PlaceBars() {
    for (const Drawn& d : drawn_) {
        if (!d.bar) continue;
        const QPointF low = chart()->mapToPosition(QPointF(d.point.bar->low, d.point.ratio), d.series);
        const QPointF high = chart()->mapToPosition(QPointF(d.point.bar->high, d.point.ratio), d.series);
        QPainterPath path;
        path.moveTo(low);
        path.lineTo(high);
        for (const QPointF& end : {low, high}) {
            path.moveTo(end.x(), end.y() - kIntervalBarCap);
            path.lineTo(end.x(), end.y() + kIntervalBarCap);
        }
        d.bar->setPath(path);
    }
}

void ResultsChart::PlaceLabels() {
    // Every marker and bar is taken first; then each name, in the order drawn, where it fits in
    // the plot.
    std::vector<LabelBox> marks;
    std::vector<LabelSpot> spots;
    for (const Drawn& d : drawn_) {
        if (d.bar) {
            const QRectF box = d.bar->path().boundingRect();
            marks.push_back({box.left(), box.top(), box.right(), box.bottom()});
        }
        const QPointF at = chart()->mapToPosition(QPointF(d.point.x, d.point.ratio), d.series);
        const double reach = (d.point.chosen ? kRingSize : d.series->markerSize()) / 2 + 1;
        marks.push_back({at.x() - reach, at.y() - reach, at.x() + reach, at.y() + reach});
        const QRectF text = d.label->boundingRect();
        spots.push_back({at.x(), at.x(), at.y(), reach, text.width(), text.height()});
    }
    const QRectF plot = chart()->plotArea();
    const auto placed = bb::PlaceLabels(spots, std::move(marks), {plot.left(), plot.top(), plot.right(), plot.bottom()});
    for (std::size_t i = 0; i < drawn_.size(); ++i) {
        drawn_[i].label->setVisible(placed[i].has_value());
        if (placed[i]) drawn_[i].label->setPos(placed[i]->x0, placed[i]->y0);
    }
}

namespace {

// Whole decades, each end a hair outside its power of ten: the axis labels the powers of its base
// inside its range, and 10^-3 computed back from its logarithm can land just past the end, which
// left a range of one decade below 1 with a single label. Over more than ten decades the base is
// a power of ten of its own, so that the axis names ten at most. Taken in logarithms, so that no
// end overflows however large the figures.
void FitDecades(QLogValueAxis& x, const std::vector<ChartPoint>& points) {
    double minX = points.front().x, maxX = minX;
    for (const ChartPoint& p : points) {
        // The bars' ends too, so that no bar runs out of the plot.
        minX = std::min({minX, p.x, p.bar ? p.bar->low : p.x});
        maxX = std::max({maxX, p.x, p.bar ? p.bar->high : p.x});
    }
    const double low = std::floor(std::log10(minX)), high = std::ceil(std::log10(maxX) + std::log10(1.0001));
    const int step = DecadeLabelStep(static_cast<int>(high - low));
    x.setBase(std::pow(10, step));
    x.setRange(std::pow(10, std::floor(low / step) * step) * (1 - 1e-9),
               std::pow(10, std::ceil(high / step) * step) * (1 + 1e-9));
}

// A codec's mark as the series draws it at each point, and the legend beside its name.
QImage MarkImage(MarkShape shape, const QColor& colour, int size) {
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(size / 2.0, size / 2.0);
    const double r = size / 2.0 - 1;
    QPainterPath path;
    const auto polygon = [&](int corners, double rotation, bool star) {
        QPolygonF p;
        for (int i = 0; i < corners * (star ? 2 : 1); ++i) {
            const double angle = rotation + i * std::numbers::pi / (star ? corners : corners / 2.0);
            const double reach = star && i % 2 ? r * 0.45 : r;
            p << QPointF(reach * std::sin(angle), -reach * std::cos(angle));
        }
        path.addPolygon(p);
        path.closeSubpath();
    };
    switch (shape) {
        case MarkShape::Circle: path.addEllipse(QPointF(0, 0), r * 0.9, r * 0.9); break;
        case MarkShape::Square: path.addRect(QRectF(-r * 0.8, -r * 0.8, r * 1.6, r * 1.6)); break;
        case MarkShape::Diamond: polygon(4, 0, false); break;
        case MarkShape::Triangle: polygon(3, 0, false); break;
        case MarkShape::Pentagon: polygon(5, 0, false); break;
        case MarkShape::Star: polygon(5, 0, true); break;
    }
    painter.setPen(QPen(colour.darker(140), 1));
    painter.setBrush(colour);
    painter.drawPath(path);
    return image;
}

// The ring around the chosen point: open, so that the codec's own mark shows through it.
QImage RingImage(int size) {
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(kRingColour), 2.5));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(QRectF(2, 2, size - 4, size - 4));
    return image;
}

}  // namespace

void ResultsChart::Show(const std::vector<ChartPoint>& given, const QString& xTitle, const QString& chosenName) {
    // Only what the axes can place: an infinite end given to the log axis sends it and its domain
    // setting each other's range until the stack runs out.
    std::vector<ChartPoint> points;
    std::copy_if(given.begin(), given.end(), std::back_inserter(points), Placeable);
    QChart* c = chart();
    QToolTip::hideText();
    for (const Drawn& d : drawn_) {
        delete d.label;
        delete d.bar;
    }
    drawn_.clear();
    c->removeAllSeries();
    for (QAbstractAxis* axis : c->axes()) {
        c->removeAxis(axis);
        delete axis;
    }

    auto* x = new QLogValueAxis;
    x->setBase(10);
    x->setLabelFormat(QStringLiteral("%g"));
    const bool bars = std::any_of(points.begin(), points.end(), [](const ChartPoint& p) { return p.bar.has_value(); });
    x->setTitleText(bars ? xTitle + QStringLiteral(" (%1)").arg(QLatin1String(kIntervalBarsNote)) : xTitle);
    x->setMinorTickCount(-1);
    auto* y = new QValueAxis;
    y->setTitleText(QStringLiteral("ratio (compressed / source)"));
    c->addAxis(x, Qt::AlignBottom);
    c->addAxis(y, Qt::AlignLeft);
    double minRatio = HUGE_VAL, maxRatio = -HUGE_VAL;
    for (const ChartPoint& p : points) {
        minRatio = std::min(minRatio, p.ratio);
        maxRatio = std::max(maxRatio, p.ratio);
    }
    const RatioAxis ticks = FitRatioAxis(minRatio, maxRatio);
    y->setRange(ticks.low, ticks.high);
    y->setTickCount(ticks.intervals + 1);
    y->setLabelFormat(QStringLiteral("%.%1f").arg(ticks.decimals));
    if (points.empty()) {
        x->setRange(1, 10000);
        return;
    }

    // One series per family in the order first seen, its points ordered along x.
    std::vector<QString> order;
    std::map<QString, std::vector<ChartPoint>> byCodec;
    for (const ChartPoint& p : points) {
        if (!byCodec.count(p.codec)) order.push_back(p.codec);
        byCodec[p.codec].push_back(p);
    }
    for (const QString& codec : order) AddCodecSeries(codec, std::move(byCodec[codec]), x, y);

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
    // Last, so that the ring lies over the marks and the front's line.
    const auto chosen = std::find_if(points.begin(), points.end(), [](const ChartPoint& p) { return p.chosen; });
    if (chosen != points.end()) AddChosenRing(*chosen, chosenName.isEmpty() ? chosen->label : chosenName, x, y);
    FitDecades(*x, points);
    PlaceBars();
    PlaceLabels();
}

void ResultsChart::Attach(QLineSeries* series, QAbstractAxis* x, QAbstractAxis* y) {
    chart()->addSeries(series);
    series->attachAxis(x);
    series->attachAxis(y);
}

void ResultsChart::AddCodecSeries(const QString& codec, std::vector<ChartPoint> group, QAbstractAxis* x,
                                  QAbstractAxis* y) {
    std::sort(group.begin(), group.end(), [](const ChartPoint& a, const ChartPoint& b) { return a.x < b.x; });
    auto* series = new QLineSeries;
    series->setName(codec);
    // The family's colour and shape, the same as in the report's chart and in every run.
    const CodecStyle style = StyleOf(codec.toStdString());
    const QColor colour(QString::fromLatin1(style.color));
    constexpr int kMarkSize = 13;
    series->setMarkerSize(kMarkSize);
    series->setLightMarker(MarkImage(style.shape, colour, kMarkSize));
    series->setPointsVisible(true);
    QPen pen{colour};
    pen.setWidthF(1.5);
    series->setPen(pen);
    for (const ChartPoint& p : group) series->append(p.x, p.ratio);
    Attach(series, x, y);
    for (ChartPoint& p : group) {
        auto* item = new QGraphicsSimpleTextItem(p.label, chart());
        item->setBrush(colour.darker(130));
        item->setZValue(10);
        QGraphicsPathItem* bar = nullptr;
        if (p.bar) {
            bar = new QGraphicsPathItem(chart());
            QPen thin(colour);
            thin.setWidthF(1);
            bar->setPen(thin);
        }
        drawn_.push_back({std::move(p), series, item, bar});
    }
}

void ResultsChart::AddChosenRing(const ChartPoint& point, const QString& name, QAbstractAxis* x, QAbstractAxis* y) {
    auto* ring = new QLineSeries;
    ring->setName(QStringLiteral("chosen: %1").arg(name));
    ring->setMarkerSize(kRingSize);
    ring->setLightMarker(RingImage(kRingSize));
    ring->setPointsVisible(true);
    // One point draws no line; the pen is the legend's mark where it draws the series as a line.
    QPen pen{QColor(kRingColour)};
    pen.setWidthF(2.5);
    ring->setPen(pen);
    ring->append(point.x, point.ratio);
    Attach(ring, x, y);
}

}  // namespace bb
