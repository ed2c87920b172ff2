// blockbench: the benchmark window.
#include "app/application.h"
#include "app/form1.h"
#include "core/heap.h"

int main(int argc, char** argv) {
    bb::KeepFreedMemory();
    bb::Application application(argc, argv);
    bb::TForm1 form;
    bb::Form1 = &form;
    form.show();
    return application.exec();
}
