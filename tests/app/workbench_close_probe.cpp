// The workbench as the program runs it, closed while a row is in a long step: a run of SynLZ on
// the file named by the argument, each step repeating for 60 s, and the window closed as the
// first step begins. The process should then end at once, not when the row ends two minutes later.
#include <QApplication>
#include <QStandardPaths>
#include <QTimer>

#include "app/workbench/run_controller.h"
#include "app/workbench/workbench_window.h"

int main(int argc, char** argv) {
    QStandardPaths::setTestModeEnabled(true);  // leave the user's settings alone
    QApplication app(argc, argv);
    if (argc != 2) return 2;
    bb::WorkbenchWindow window({QString::fromLocal8Bit(argv[1])});
    window.SetCodecs({QStringLiteral("SynLZ")});
    window.SetSecondsPerMeasurement(60);
    window.show();
    QObject::connect(
        window.controller(), &bb::RunController::progress, &window,
        [&window] { QTimer::singleShot(100, &window, &QWidget::close); }, Qt::SingleShotConnection);
    if (!window.StartRun()) return 3;
    return bb::FinishWorkbench(window, app.exec());
}
