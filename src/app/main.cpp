// blockbench: the benchmark window; `blockbench --workbench [FILE...]` opens the workbench instead.
#include <QStringList>
#include <memory>

#include "app/application.h"
#include "app/form1.h"
#include "app/workbench/workbench_window.h"
#include "core/heap.h"

int main(int argc, char** argv) {
    bb::KeepFreedMemory();
    bb::Application application(argc, argv);
    // Qt has taken its own options out of argv by now.
    if (argc > 1 && QString::fromLocal8Bit(argv[1]) == QLatin1String("--workbench")) {
        QStringList files;
        for (int i = 2; i < argc; ++i) files << QString::fromLocal8Bit(argv[i]);
        bb::WorkbenchWindow workbench(files);
        workbench.show();
        return bb::FinishWorkbench(workbench, application.exec());
    }
    bb::TForm1 form;
    bb::Form1 = &form;
    form.show();
    return application.exec();
}
