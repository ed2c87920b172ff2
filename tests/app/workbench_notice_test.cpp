// The workbench tells what compare tells on its error stream about a run before and while it goes,
// in the same words: a long run foreseen, a file held whole, a run refused for want of memory.
#include <QStandardPaths>
#include <QStatusBar>
#include <QtTest>
#include <functional>

#include "app/workbench/run_controller.h"
#include "app/workbench/workbench_window.h"
#include "bench/estimate.h"
#include "bench/results.h"

class WorkbenchNoticeTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }  // leave the user's settings alone

    // Each event told as the measuring thread tells it, straight to the window's controller.
    void TheRunsNoticesReachTheStatusLineInCompareWords() {
        bb::RunEstimate estimate;
        estimate.seconds = 720;
        estimate.longest = {"/data/big\x01.bin", "xz:9", "compress", 600};
        const std::string refusal =
            "out of memory: xz:9 x 4 threads on big.bin needs about 2.9 GB (2.8 GB of buffers, 100 MB of codec "
            "state), and 1.5 GB is available";
        const struct {
            const char* what;
            std::function<void(bb::CompareEvents&, bb::RunController&)> tell;
            QString status;
        } cases[] = {
            {"long run", [&](bb::CompareEvents& e, bb::RunController&) { e.LongRun(estimate); },
             "Running... this run will take about 12 min; most of it xz:9 compress on /data/big\\x01.bin (about 10 "
             "min)."},
            {"whole file",
             [](bb::CompareEvents& e, bb::RunController&) { e.WholeFileHeld("/data/big.bin", 3'000'000'000); },
             QString::fromStdString("Running... /data/big.bin: " + bb::WholeFileHeldText(3'000'000'000) + ".")},
            // A refusal ends the run before its first row: the status line keeps its every word.
            {"refusal",
             [&](bb::CompareEvents& e, bb::RunController& c) {
                 e.FileFailed("", refusal);
                 QCoreApplication::processEvents();
                 emit c.finished(false, false);
             },
             QString::fromStdString("Nothing measured: " + refusal + ".")},
        };
        for (const auto& c : cases) {
            bb::WorkbenchWindow window;
            const auto events = window.controller()->NewEvents();
            c.tell(*events, *window.controller());
            QTRY_VERIFY2_WITH_TIMEOUT(
                window.statusBar()->currentMessage() == c.status,
                qPrintable(QStringLiteral("%1: \"%2\"").arg(c.what, window.statusBar()->currentMessage())), 5000);
        }
    }
};

QTEST_MAIN(WorkbenchNoticeTest)
#include "workbench_notice_test.moc"
