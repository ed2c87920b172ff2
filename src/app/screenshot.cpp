// blockbench-screenshot RUN_DIR OUTPUT.png: opens the window off screen in RUN_DIR, runs SynLZ
// 100 times on the path box's file (medium.json) and saves a picture of the window.
// blockbench-screenshot --workbench RUN_DIR OUTPUT.png: opens the workbench on RUN_DIR's
// medium.json, runs the fast codecs and zstd's low levels, and saves a picture of it.
#include <QDir>
#include <QEventLoop>
#include <QListWidget>
#include <QPixmap>
#include <QPushButton>
#include <QStandardPaths>
#include <cstdio>
#include <cstring>

#include "app/application.h"
#include "app/form1.h"
#include "app/spin_edit.h"
#include "app/workbench/workbench_window.h"
#include "core/heap.h"

int main(int argc, char** argv) {
    bb::KeepFreedMemory();
    const bool workbench = argc == 4 && std::strcmp(argv[1], "--workbench") == 0;
    if (argc != 3 && !workbench) {
        std::fprintf(stderr, "usage: blockbench-screenshot [--workbench] RUN_DIR OUTPUT.png\n");
        return 2;
    }
    const char* runDir = argv[workbench ? 2 : 1];
    const char* outputArg = argv[workbench ? 3 : 2];
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    bb::Application application(argc, argv);
    const QString output = QDir::current().absoluteFilePath(QString::fromLocal8Bit(outputArg));
    if (!QDir::setCurrent(QString::fromLocal8Bit(runDir))) {
        std::fprintf(stderr, "blockbench-screenshot: cannot enter %s\n", runDir);
        return 1;
    }
    QPixmap picture;
    if (workbench) {
        // The picture shows the defaults, not whatever this user's remembered settings hold.
        QStandardPaths::setTestModeEnabled(true);
        bb::WorkbenchWindow window({QStringLiteral("medium.json")});
        window.SetCodecs({"SynLZ", "LZO", "QuickLZ", "LZ4:1", "Snappy", "zstd:-5", "zstd:-3", "zstd:-1", "zstd:1",
                          "zstd:3", "ZLib:1", "ZLib:6", "libdeflate:1", "libdeflate:6", "memcpy"});
        window.SetSecondsPerMeasurement(0.3);
        window.show();
        QEventLoop loop;
        QObject::connect(&window, &bb::WorkbenchWindow::runFinished, &loop, &QEventLoop::quit);
        if (!window.StartRun()) {
            std::fprintf(stderr, "blockbench-screenshot: the workbench did not start a run in %s\n", runDir);
            return 1;
        }
        loop.exec();
        // The list holds absolute paths; the picture names the file relative to the run folder,
        // so that it shows no machine's folders.
        for (QListWidget* list : window.findChildren<QListWidget*>())
            for (int i = 0; i < list->count(); ++i)
                list->item(i)->setText(QDir::current().relativeFilePath(list->item(i)->text()));
        QCoreApplication::processEvents();
        picture = window.grab();
    } else {
        bb::TForm1 form;
        bb::Form1 = &form;
        form.show();
        form.edLoopCount->setValue(100);
        form.btnSynLZ->click();
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        picture = form.grab();
    }
    if (!picture.save(output)) {
        std::fprintf(stderr, "blockbench-screenshot: cannot write %s\n", outputArg);
        return 1;
    }
    return 0;
}
