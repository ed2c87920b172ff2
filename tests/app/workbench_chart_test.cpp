// The workbench's chart: its points and the Pareto front, the fitted ratio axis and the
// logarithmic one, figures of any size, the points' names, colours and the pointer's reach, and
// the speeds' intervals as bars.
#include <QGraphicsSimpleTextItem>
#include <QLineSeries>
#include <QLogValueAxis>
#include <QStandardPaths>
#include <QToolTip>
#include <QValueAxis>
#include <QtTest>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

#include "app/workbench/chart_points.h"
#include "app/workbench/chart_view.h"
#include "report/chart_style.h"
#include "workbench_support.h"

using namespace workbenchtest;

class WorkbenchChartTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }  // leave the user's settings alone

    void ChartPointsAndTheParetoFront() {
        std::vector<bb::CompareRow> rows{Row("A", 500000, 100, 1), Row("B:1", 600000, 200, 1), Row("C", 400000, 50, 1),
                                         Row("B:2", 600000, 90, 1), Row("memcpy", 1000000, 10000, 10000)};
        rows[4].allFiles = false;
        const auto points = bb::ChartPoints(rows, "f", bb::ChartMode::CompressSpeed, 0);
        QStringList front, drawn;
        for (const auto& p : points) {
            drawn << p.label;
            if (p.front) front << p.label;
        }
        QCOMPARE(drawn, (QStringList{"A", "B:1", "C", "B:2"}));  // memcpy only end to end
        QCOMPARE(front, (QStringList{"A", "B:1", "C"}));         // B:2 is slower and larger than A
        QCOMPARE(points[1].codec, "B");
        QVERIFY(bb::ChartPoints(rows, "f", bb::ChartMode::EndToEnd, 0).empty());  // no link speed
        QCOMPARE(bb::ChartPoints(rows, "f", bb::ChartMode::EndToEnd, 100).size(), std::size_t{5});
    }

    // The ratio axis is fitted to the ratios drawn: a margin around them, round ticks that read back
    // exactly, not from 0 where the ratios are far from it.
    void RatioAxisTicksAreRound() {
        const struct {
            double low, high;
            double step, min, max;
        } cases[] = {{0.30, 0.35, 0.02, 0.28, 0.38}, {0.3, 0.5, 0.05, 0.25, 0.55}, {0.5, 1.0, 0.1, 0.4, 1.1},
                     {0.011, 0.023, 0.0025, 0.0075, 0.025}, {0.3, 0.3, 0.005, 0.285, 0.315}, {0, 0, 0.2, 0, 1},
                     {0.1, 2.4, 0.5, 0, 3.0}};
        for (const auto& c : cases) {
            const bb::RatioAxis axis = bb::FitRatioAxis(c.low, c.high);
            const QString what = QStringLiteral("%1..%2: step %3, %4..%5")
                                     .arg(c.low)
                                     .arg(c.high)
                                     .arg(axis.step)
                                     .arg(axis.low)
                                     .arg(axis.high);
            QVERIFY2(std::abs(axis.step - c.step) < 1e-12 && std::abs(axis.low - c.min) < 1e-12 &&
                         std::abs(axis.high - c.max) < 1e-12,
                     qPrintable(what));
            QVERIFY2(axis.intervals <= 8 && axis.low <= c.low && axis.high >= c.high, qPrintable(what));
            // Every tick, written with the axis' decimals, reads back as a multiple of the step.
            for (int i = 0; i <= axis.intervals; ++i) {
                const double tick = axis.low + i * axis.step;
                const QString text = QString::number(tick, 'f', axis.decimals);
                QVERIFY2(std::abs(text.toDouble() - tick) < 1e-12, qPrintable(what + " tick " + text));
            }
        }
    }

    // The speed and end-to-end axis is logarithmic and labelled at the powers of its base inside its
    // range: at least two of them and ten at most, also for seconds below 1, where 10^-3 computed
    // back from its logarithm once fell just outside and left one label.
    void LogAxisHoldsTwoPowersOfTen() {
        const double spans[][2] = {{0.0021, 0.0093}, {0.012, 0.078}, {0.31, 0.55}, {3, 9},
                                   {120, 4500},      {0.5, 0.5},     {1e-29, 1e29}, {0.02, 3e17}};
        for (const auto& span : spans) {
            bb::ResultsChart chart;
            chart.Show({bb::ChartPoint{"a", "a", 0, span[0], 0.2, false, "t"},
                        bb::ChartPoint{"a", "a", 0, span[1], 0.3, false, "t"}},
                       "x");
            auto* x = qobject_cast<QLogValueAxis*>(chart.chart()->axes(Qt::Horizontal).front());
            QVERIFY(x);
            // As the axis places its labels: natural logarithms over the base's. A wide range
            // has a base of several decades, so that it names ten at most.
            const double first = std::ceil(std::log(x->min()) / std::log(x->base()));
            const double last = std::floor(std::log(x->max()) / std::log(x->base()));
            QVERIFY2(last - first >= 1 && last - first <= 10,
                     qPrintable(QStringLiteral("%1..%2 base %3").arg(x->min()).arg(x->max()).arg(x->base())));
            QVERIFY(x->min() <= span[0] && x->max() >= span[1]);
        }
    }

    // Whatever figures reach the chart, from a saved run or a measurement, it draws without
    // crashing, its axes finite and of a sane number of ticks; a point it cannot place is left out.
    void ChartIsSafeForAnyFigure() {
        const double huge = std::numeric_limits<double>::max(), inf = std::numeric_limits<double>::infinity();
        const double nan = std::numeric_limits<double>::quiet_NaN(), tiny = std::numeric_limits<double>::denorm_min();
        const struct {
            const char* what;
            double x, ratio;
            int drawn;
        } cases[] = {
            {"a speed of 1e308", 1e308, 0.5, 1},      {"the largest double", huge, 0.5, 1},
            {"a ratio of 1e308", 100, 1e308, 1},      {"a ratio of 12345.5", 100, 12345.5, 2},
            {"an infinite speed", inf, 0.5, 1},       {"no number", nan, nan, 1},
            {"the least speed", tiny, 0.5, 1},        {"a negative speed", -5, 0.5, 1},
            {"an infinite ratio", 100, inf, 1},       {"a speed of 1e29", 1e29, 0.5, 2},
        };
        for (const auto& c : cases) {
            bb::ResultsChart chart;
            chart.resize(600, 400);
            chart.Show({bb::ChartPoint{"a", "a:1", 1, 50, 0.3, true, "t"},
                        bb::ChartPoint{"a", "a:2", 2, c.x, c.ratio, true, "t"}},
                       "x");
            chart.show();
            QVERIFY2(!chart.grab().isNull(), c.what);
            QVERIFY2(chart.PointCount() == c.drawn, c.what);
            QCoreApplication::processEvents();
            auto* x = qobject_cast<QLogValueAxis*>(chart.chart()->axes(Qt::Horizontal).front());
            auto* y = qobject_cast<QValueAxis*>(chart.chart()->axes(Qt::Vertical).front());
            QVERIFY2(x && y, c.what);
            QVERIFY2(std::isfinite(x->min()) && std::isfinite(x->max()) && x->min() > 0 && x->max() > x->min(), c.what);
            QVERIFY2(std::log10(x->max()) - std::log10(x->min()) <= 40, c.what);
            QVERIFY2(std::isfinite(y->max()) && y->max() > 0 && y->tickCount() <= 9, c.what);
        }
        for (const double ratio : {1e308, huge, inf, nan, -1.0, 12345.5})
            for (const auto& [low, high] : {std::pair{0.3, ratio}, std::pair{ratio, 0.3}, std::pair{ratio, ratio}}) {
                const bb::RatioAxis axis = bb::FitRatioAxis(low, high);
                QVERIFY(std::isfinite(axis.high) && axis.high > axis.low && axis.low >= 0 && axis.intervals <= 8);
            }
    }

    void ChartNamesItsPointsAndKeepsItsOwnPoints() {
        bb::ResultsChart chart;
        chart.resize(600, 400);
        {
            std::vector<bb::CompareRow> rows{Row("zstd:1", 400000, 300, 900), Row("zstd:3", 350000, 200, 900),
                                             Row("SynLZ", 500000, 600, 1500), Row("zstd:19", 300000, 5, 900)};
            chart.Show(bb::ChartPoints(rows, "f", bb::ChartMode::CompressSpeed, 0), "x");
        }
        chart.show();
        QCoreApplication::processEvents();
        // Families in the order first seen, each along x; every name fits on so roomy a chart.
        QCOMPARE(chart.PointLabels(), (QStringList{"zstd:19", "zstd:3", "zstd:1", "SynLZ"}));
        auto* y = qobject_cast<QValueAxis*>(chart.chart()->axes(Qt::Vertical).front());
        QVERIFY2(y->min() > 0.2 && y->min() <= 0.3 && y->max() >= 0.5 && y->max() <= 0.6,
                 qPrintable(QStringLiteral("%1..%2").arg(y->min()).arg(y->max())));
        // The series has the codec's colour, the same as the report's chart gives it.
        auto* zstd = qobject_cast<QLineSeries*>(chart.chart()->series().front());
        QCOMPARE(zstd->name(), "zstd");
        QCOMPARE(zstd->color(), QColor(bb::StyleOf("zstd").color));
        // The points given are gone (and their memory reused); the hover text comes from the chart's copy.
        std::vector<bb::ChartPoint> reuse(64, bb::ChartPoint{"x", "x", 0, 1, 1, false, QString(200, 'x')});
        QTest::mouseMove(chart.viewport(), chart.PointPosition(0).toPoint());
        QVERIFY2(QToolTip::text().startsWith("zstd:19\nratio 0.3000"), qPrintable(QToolTip::text()));
    }

    // The pointer finds a point within about 3 mm of it, not only on its few pixels; far from
    // every point it finds none. Names that do not fit are left out, never drawn over another.
    void HoverReachesAFewMillimetres() {
        bb::ResultsChart chart;
        chart.resize(640, 420);
        std::vector<bb::ChartPoint> points;
        for (int i = 0; i < 30; ++i)
            points.push_back(bb::ChartPoint{"zstd", QStringLiteral("zstd:%1").arg(i), i, 100.0 + 3 * i,
                                            0.30 + 0.001 * i, false, QStringLiteral("tip %1").arg(i)});
        points.push_back(bb::ChartPoint{"LZ4", "LZ4", 0, 3000, 0.5, true, "lz4 tip"});
        chart.Show(points, "x");
        chart.show();
        QCoreApplication::processEvents();
        const double mm = chart.logicalDpiX() / 25.4;
        QVERIFY(chart.HoverRadius() >= 2.5 * mm && chart.HoverRadius() <= 4 * mm);
        const std::size_t lz4 = points.size() - 1;  // drawn after zstd's, alone
        const QPointF at = chart.PointPosition(lz4);
        for (const QPointF offset : {QPointF(2 * mm, 0), QPointF(0, -2 * mm), QPointF(-1.4 * mm, 1.4 * mm)}) {
            const bb::ChartPoint* found = chart.PointNear(at + offset);
            QVERIFY(found && found->label == "LZ4");
            QTest::mouseMove(chart.viewport(), (at + offset).toPoint());
            QCOMPARE(QToolTip::text(), "lz4 tip");
        }
        QVERIFY(!chart.PointNear(at + QPointF(0, 12 * mm)));
        QVERIFY(!chart.PointNear(QPointF(3, 3)));
        // Among close points the nearest is found.
        const bb::ChartPoint* near = chart.PointNear(chart.PointPosition(12) + QPointF(0.5, 0));
        QVERIFY(near && near->label == "zstd:12");
        // The names shown do not overlap one another, and each lies inside the plot.
        QList<QRectF> boxes;
        for (QGraphicsItem* item : chart.chart()->childItems())
            if (auto* text = dynamic_cast<QGraphicsSimpleTextItem*>(item); text && text->isVisible())
                boxes << text->mapRectToParent(text->boundingRect());
        QVERIFY(boxes.size() >= 3 && boxes.size() < 31);
        QCOMPARE(boxes.size(), chart.PointLabels().size());
        for (int i = 0; i < boxes.size(); ++i) {
            QVERIFY(chart.chart()->plotArea().contains(boxes[i]));
            for (int j = i + 1; j < boxes.size(); ++j) QVERIFY(!boxes[i].intersects(boxes[j]));
        }
    }

    // A speed with an interval is a bar through its point, from its slow end to its fast end, in
    // the axis' logarithmic places; a speed without one has none; the axis takes in the bars.
    void IntervalsAreBarsThroughTheirPoints() {
        std::vector<bb::CompareRow> rows{Row("A", 500000, 90, 1000), Row("B", 400000, 50, 900)};
        // A: 30..300 MB/s about its 90, the fast end past the points' decade; B: three rounds.
        bb::Timing& a = *rows[0].compress;
        a.median = a.wallMedian = 1.0 / 90;
        a.interval = bb::Interval{0.3 / 90, 3.0 / 90};
        a.wall = a.cpu = std::vector<double>(12, a.median);
        rows[1].compress->median = 1.0 / 50;
        rows[1].compress->wall = std::vector<double>(3, 1.0 / 50);
        const auto points = bb::ChartPoints(rows, "f", bb::ChartMode::CompressSpeed, 0);
        QCOMPARE(points.size(), std::size_t{2});
        QVERIFY(points[0].bar && !points[1].bar);
        QVERIFY(std::abs(points[0].bar->low - 30) < 1e-9 && std::abs(points[0].bar->high - 300) < 1e-9);
        QVERIFY2(points[0].tip.contains(QStringLiteral("compress 90.0 MB/s, 95% interval 30.0\u2013300.0")),
                 qPrintable(points[0].tip));
        QVERIFY2(points[1].tip.contains("compress 50.0 MB/s, n=3, no interval"), qPrintable(points[1].tip));
        for (const auto mode : {bb::ChartMode::DecompressSpeed, bb::ChartMode::EndToEnd})
            for (const bb::ChartPoint& p : bb::ChartPoints(rows, "f", mode, 100)) QVERIFY(!p.bar);

        bb::ResultsChart chart;
        chart.resize(640, 420);
        chart.Show(points, bb::ChartXTitle(bb::ChartMode::CompressSpeed, 0));
        chart.show();
        QCoreApplication::processEvents();
        const QLineF bar = chart.BarLine(0);
        const QPointF at = chart.PointPosition(0);
        QVERIFY(!bar.isNull());
        QVERIFY(chart.BarLine(1).isNull());
        QVERIFY(std::abs(bar.p1().y() - at.y()) < 0.01 && std::abs(bar.p2().y() - at.y()) < 0.01);
        // On a log axis the point splits its bar as log(90/30) to log(300/90).
        const double share = (at.x() - bar.p1().x()) / (bar.p2().x() - bar.p1().x());
        const double expected = std::log(3.0) / std::log(10.0);
        QVERIFY2(bar.p2().x() - bar.p1().x() > 10 && std::abs(share - expected) < 0.02,
                 qPrintable(QStringLiteral("%1 against %2").arg(share).arg(expected)));
        auto* x = qobject_cast<QLogValueAxis*>(chart.chart()->axes(Qt::Horizontal).front());
        QVERIFY2(x->min() <= 30 && x->max() >= 300, qPrintable(QStringLiteral("%1..%2").arg(x->min()).arg(x->max())));
        QVERIFY(x->titleText().contains("bars: 95% interval of the median"));
    }

    // The Choose panel's winner: only its point is marked, and only on its own file's chart; drawn,
    // it is ringed by a series of its own named after it, over its point; the points drawn stay
    // the rows'.
    void ChosenPointIsRingedAndNamedInTheLegend() {
        std::vector<bb::CompareRow> rows{Row("zstd:1", 400000, 300, 900), Row("zstd:19", 300000, 5, 900),
                                         Row("SynLZ", 500000, 600, 1500), Row("memcpy", 1000000, 9000, 9000),
                                         Row("LZ4", 450000, 700, 3000)};
        rows[4].file = std::string(1, 'g');  // not = "g": g++ 12 misreads it (-Wrestrict)
        const auto chosenLabels = [&rows](std::optional<std::size_t> chosen, bb::ChartMode mode) {
            QStringList labels;
            for (const bb::ChartPoint& p : bb::ChartPoints(rows, "f", mode, 100, chosen))
                if (p.chosen) labels << p.label;
            return labels;
        };
        QCOMPARE(chosenLabels(1, bb::ChartMode::CompressSpeed), QStringList{"zstd:19"});
        QCOMPARE(chosenLabels(std::nullopt, bb::ChartMode::CompressSpeed), QStringList{});
        QCOMPARE(chosenLabels(4, bb::ChartMode::CompressSpeed), QStringList{});  // another file's row
        // Sending the bytes as they are is drawn end to end only, and marked only there.
        QCOMPARE(chosenLabels(3, bb::ChartMode::CompressSpeed), QStringList{});
        QCOMPARE(chosenLabels(3, bb::ChartMode::EndToEnd), QStringList{"memcpy"});

        const auto rings = [](const bb::ResultsChart& chart) {
            std::vector<QLineSeries*> found;
            for (QAbstractSeries* series : chart.chart()->series())
                if (series->name().startsWith("chosen: ")) found.push_back(qobject_cast<QLineSeries*>(series));
            return found;
        };
        bb::ResultsChart chart;
        chart.resize(640, 420);
        const auto points = bb::ChartPoints(rows, "f", bb::ChartMode::CompressSpeed, 0, 1);
        chart.Show(points, "x", "zstd:19, block 64K");
        chart.show();
        QCoreApplication::processEvents();
        QCOMPARE(chart.PointCount(), 3);
        const auto ring = rings(chart);
        QCOMPARE(ring.size(), std::size_t{1});
        QCOMPARE(ring[0]->name(), "chosen: zstd:19, block 64K");
        QCOMPARE(ring[0]->points(), QList<QPointF>{QPointF(5, 0.3)});
        QVERIFY(ring[0]->pointsVisible());
        QCOMPARE(chart.PointNear(chart.PointPosition(0))->label, "zstd:19");  // the ring takes no hover
        chart.Show(points, "x");
        QCOMPARE(rings(chart).front()->name(), "chosen: zstd:19");
        chart.Show(bb::ChartPoints(rows, "f", bb::ChartMode::CompressSpeed, 0), "x", "zstd:19");
        QVERIFY(rings(chart).empty());
    }
};

QTEST_MAIN(WorkbenchChartTest)
#include "workbench_chart_test.moc"
