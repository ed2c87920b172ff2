// The window as the program opens it (off screen), each of the six rows run once on the file named
// by the argument, one line per row on standard output: "LZ4: <the row's size line>", or
// "Snappy: error: <the error box's text>". Started by startup_test.sh with a broken libsnappy first
// in the loader's search, to show that only the Snappy row minds.
#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <cstdio>

#include "app/application.h"
#include "app/form1.h"
#include "app/spin_edit.h"

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    bb::Application application(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: window_probe FILE\n");
        return 2;
    }
    bb::TForm1 form;
    bb::Form1 = &form;
    form.show();
    form.edSrcPath->setText(QString::fromLocal8Bit(argv[1]));
    form.edLoopCount->setValue(1);

    for (QPushButton* button :
         {form.btnLZO, form.btnSnappy, form.btnSynLZ, form.btnLZ4, form.btnQuickLZ, form.btnZLib}) {
        form.Memo1->clear();
        // The error box is modal: its text is kept and OK pressed from inside its own loop.
        QString boxText;
        QTimer watcher;
        watcher.callOnTimeout([&] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                boxText = box->text();
                box->button(QMessageBox::Ok)->click();
            }
        });
        watcher.start(10);
        QTest::mouseClick(button, Qt::LeftButton);
        QCoreApplication::sendPostedEvents();
        watcher.stop();
        const QStringList lines = form.Memo1->toPlainText().split(u'\n');
        const QString shown = boxText.isEmpty() ? (lines.size() > 3 ? lines[3] : QStringLiteral("no size line"))
                                                : QStringLiteral("error: ") + boxText;
        std::printf("%s: %s\n", qPrintable(button->text()), qPrintable(shown));
    }
    return 0;
}
