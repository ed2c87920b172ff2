// The workbench on a real X display (run under xvfb-run): the window opens, a run of the fast
// codecs on the bundled sample completes and the chart has its points. It also prints the longest
// gap between event-loop turns during the run, the figure the README quotes (printed, not asserted:
// a shared machine's scheduling is no property of the program).
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTableView>
#include <QTimer>
#include <QtTest>

#include "app/workbench/chart_view.h"
#include "app/workbench/codec_items.h"
#include "app/workbench/results_model.h"
#include "app/workbench/run_controller.h"
#include "app/workbench/workbench_window.h"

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
};

QTEST_MAIN(WorkbenchDisplayTest)
#include "workbench_display_test.moc"
