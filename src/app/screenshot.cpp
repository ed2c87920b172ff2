// blockbench-screenshot RUN_DIR OUTPUT.png: opens the window off screen in RUN_DIR, runs SynLZ
// 100 times on the path box's file (medium.json) and saves a picture of the window.
#include <QDir>
#include <QPixmap>
#include <QPushButton>
#include <cstdio>

#include "app/application.h"
#include "app/form1.h"
#include "app/spin_edit.h"
#include "core/heap.h"

int main(int argc, char** argv) {
    bb::KeepFreedMemory();
    if (argc != 3) {
        std::fprintf(stderr, "usage: blockbench-screenshot RUN_DIR OUTPUT.png\n");
        return 2;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    bb::Application application(argc, argv);
    const QString output = QDir::current().absoluteFilePath(QString::fromLocal8Bit(argv[2]));
    if (!QDir::setCurrent(QString::fromLocal8Bit(argv[1]))) {
        std::fprintf(stderr, "blockbench-screenshot: cannot enter %s\n", argv[1]);
        return 1;
    }
    bb::TForm1 form;
    bb::Form1 = &form;
    form.show();
    form.edLoopCount->setValue(100);
    form.btnSynLZ->click();
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    if (!form.grab().save(output)) {
        std::fprintf(stderr, "blockbench-screenshot: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
