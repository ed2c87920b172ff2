// The workbench on a real X display (run under xvfb-run): the window opens, a run of the fast
// codecs on the bundled sample completes and the chart has its points; the pointer dwells on the
// chart's markers, showing their tooltips, while a run redraws it; the keyboard runs and cancels.
// It also prints the longest
// gap between event-loop turns during the run, the figure the README quotes (printed, not asserted:
// a shared machine's scheduling is no property of the program).
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QLineSeries>
#include <QProgressBar>
#include <QStatusBar>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTableView>
#include <QTimer>
#include <QToolTip>
#include <QtTest>

#include "app/workbench/chart_view.h"
#include "app/workbench/codec_items.h"
#include "app/workbench/results_model.h"
#include "app/workbench/run_controller.h"
#include "app/workbench/workbench_window.h"

namespace {

// Dwells on each marker of the finished chart until a tooltip shows; 1 when one did.
int DwellUntilATipShows(bb::WorkbenchWindow& window) {
    QWidget* viewport = window.chart()->viewport();
    for (QAbstractSeries* series : window.chart()->chart()->series()) {
        auto* line = qobject_cast<QLineSeries*>(series);
        for (const QPointF& point : line->points()) {
            QTest::mouseMove(viewport,
                             window.chart()->mapFromScene(window.chart()->chart()->mapToPosition(point, line)));
            if (QTest::qWaitFor([] { return QToolTip::isVisible(); }, 1000)) return 1;
        }
    }
    return 0;
}

}  // namespace

class WorkbenchDisplayTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }  // leave the user's settings alone

    void ARunOnTheSampleFillsTableAndChart() {
        QCOMPARE(QGuiApplication::platformName(), "xcb");
        bb::WorkbenchWindow window({QStringLiteral(BLOCKBENCH_SAMPLE)});
        QStringList fast;
        for (const std::string& label : bb::FastCodecsPreset()) fast << QString::fromStdString(label);
        window.SetCodecs(fast);
        window.SetSecondsPerMeasurement(0.05);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(window.windowTitle().contains(QStringLiteral("workbench")));

        QElapsedTimer sinceTick;
        qint64 longest = 0;
        QTimer ticker;
        ticker.setInterval(1);
        connect(&ticker, &QTimer::timeout, this, [&] {
            if (window.controller()->Running()) longest = std::max(longest, sinceTick.elapsed());
            sinceTick.restart();
        });
        QSignalSpy finished(&window, &bb::WorkbenchWindow::runFinished);
        QVERIFY(window.StartRun());
        sinceTick.start();
        ticker.start();
        QVERIFY(finished.wait(120000));
        qInfo("longest event-loop stall during the run: %lld ms", longest);

        const int rows = static_cast<int>(fast.size());
        QCOMPARE(window.model()->rowCount(), rows);
        for (int r = 0; r < rows; ++r)
            QCOMPARE(window.model()->index(r, bb::ResultsModel::Status).data().toString(), "yes");
        // memcpy is drawn only end to end.
        QCOMPARE(window.chart()->PointCount(), rows - 1);
        QVERIFY(window.chart()->chart()->series().size() >= 2);
        QVERIFY(window.table()->isVisible());
    }

    void PointerDwellsOnTheMarkersWhileRowsArrive() {
        // The chart is redrawn as rows come; each redraw used to leave the hover handlers pointing
        // into freed points, and the next tooltip copied freed text. The rows of a file come
        // together, when their rounds end: a second file's are measured while the first's are drawn.
        QTemporaryDir dir;
        const QString copy = dir.filePath(QStringLiteral("copy.json"));
        QVERIFY(QFile::copy(QStringLiteral(BLOCKBENCH_SAMPLE), copy));
        bb::WorkbenchWindow window({QStringLiteral(BLOCKBENCH_SAMPLE), copy});
        window.SetCodecs(
            {"SynLZ", "LZ4:1", "LZ4:4", "LZ4:16", "zstd:-5", "zstd:-1", "zstd:1", "zstd:3", "ZLib:1", "ZLib:6"});
        window.SetSecondsPerMeasurement(0.05);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QSignalSpy finished(&window, &bb::WorkbenchWindow::runFinished);
        for (int run = 0; run < 2; ++run) {
            QVERIFY(window.StartRun());
            int moves = 0, tips = 0;
            while (finished.count() == run) {
                // Every marker of every codec drawn now, at its place on screen (taken first: the
                // series are replaced while the pointer dwells).
                QWidget* viewport = window.chart()->viewport();
                QList<QPoint> markers;
                for (QAbstractSeries* series : window.chart()->chart()->series()) {
                    auto* line = qobject_cast<QLineSeries*>(series);
                    for (const QPointF& point : line->points())
                        markers << window.chart()->mapFromScene(window.chart()->chart()->mapToPosition(point, line));
                }
                for (const QPoint& at : markers) {
                    QTest::mouseMove(viewport, at);
                    QTest::qWait(15);
                    ++moves;
                    if (QToolTip::isVisible()) ++tips;
                }
                QTest::mouseMove(viewport, QPoint(2, 2));
                QTest::qWait(20);
            }
            QVERIFY(moves > 0);
            // On a loaded machine the 15 ms dwells may all end before a tooltip comes: the finished
            // chart must then show one within a patient dwell.
            if (tips == 0) tips = DwellUntilATipShows(window);
            QVERIFY2(tips > 0, "no tooltip was shown");
        }
        // Each file's rows, and the rows over both.
        QCOMPARE(window.model()->rowCount(), 30);
        QVERIFY(!window.chart()->PointLabels().filter("LZ4:").isEmpty());  // the points are named with their settings
    }

    void CtrlRRunsAndEscapeCancels() {
        bb::WorkbenchWindow window({QStringLiteral(BLOCKBENCH_SAMPLE)});
        window.SetCodecs({"SynLZ", "LZ4:1", "zstd:1", "ZLib:6", "memcpy"});
        window.SetSecondsPerMeasurement(0.3);
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QSignalSpy finished(&window, &bb::WorkbenchWindow::runFinished);
        // A button's shortcut clicks it after its brief pressed look, hence the waits.
        QTest::keyClick(&window, Qt::Key_R, Qt::ControlModifier);
        QTRY_VERIFY2(window.controller()->Running(), qPrintable(window.statusBar()->currentMessage()));
        QTest::keyClick(&window, Qt::Key_Escape);
        QVERIFY(finished.wait(30000));
        QVERIFY2(window.model()->rowCount() < 5, qPrintable(QString::number(window.model()->rowCount())));
        auto* bar = window.findChild<QProgressBar*>();
        QVERIFY(bar->value() < bar->maximum());
    }
};

QTEST_MAIN(WorkbenchDisplayTest)
#include "workbench_display_test.moc"
