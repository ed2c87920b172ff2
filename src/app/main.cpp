// blockbench: the benchmark window; `blockbench --workbench [FILE...]` opens the workbench instead,
// and `blockbench --version` prints the versions of Qt and of every codec library.
#include <QStringList>
#include <QtGlobal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include <blockbench_version.h>

#include "app/application.h"
#include "app/form1.h"
#include "app/workbench/workbench_window.h"
#include "bench/catalogue/catalogue.h"
#include "core/heap.h"

namespace {

// Answered before the application object exists, so that it needs no display.
int PrintVersion() {
    std::printf("blockbench %s\nQt %s (linked; built with %s)\n", BLOCKBENCH_VERSION, qVersion(), QT_VERSION_STR);
    for (const std::string& line : bb::LibraryVersionLines()) std::printf("%s\n", line.c_str());
    return std::fflush(stdout) == 0 && std::ferror(stdout) == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    bb::KeepFreedMemory();
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) return PrintVersion();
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
