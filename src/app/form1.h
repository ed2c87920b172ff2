// The main window: the path box, the loop-count box, one button per codec and the report memo.
#pragma once

#include <QWidget>
#include <string_view>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace bb {

class SpinEdit;

// Controls are placed at fixed positions in device-independent pixels (96 per inch at scale 1);
// the toolkit's own high-density scaling enlarges them on denser screens. Click handlers need a
// bb::Application: they run as its posted events so that their errors reach the error box.
class TForm1 : public QWidget {
    Q_OBJECT

public:
    explicit TForm1(QWidget* parent = nullptr);

    QLabel* Label1;
    QLabel* Label2;
    QLineEdit* edSrcPath;
    SpinEdit* edLoopCount;
    QPushButton* btnLZO;
    QPushButton* btnSnappy;
    QPushButton* btnSynLZ;
    QPushButton* btnLZ4;
    QPushButton* btnQuickLZ;
    QPushButton* btnZLib;
    QPlainTextEdit* Memo1;

    // The window's creation handler: empties the report box, once, as the window opens.
    void FormCreate();
    void btnLZOClick();
    void btnSnappyClick();
    void btnSynLZClick();
    void btnLZ4Click();
    void btnQuickLZClick();
    void btnZLibClick();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    // A run of the window row with this label, as the catalogue has it.
    void Run(std::string_view label);
};

// The main window of the running program by its defined name, set by main(). Nothing reads it:
// the handlers reach the window through `this`. It names the instance as the window's own
// documentation does, for whoever looks for it in a debugger.
extern TForm1* Form1;

}  // namespace bb
