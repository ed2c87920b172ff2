/*
 * Builds the window at fixed coordinates and starts a benchmark run for each button click. The
 * constructor makes the controls, then the tab order and the click connections, and ends by sizing
 * the window and clearing the memo. A click is posted to the event loop and comes back through the
 * button's handler to Run, which finds the codec's row by label and lets the run write to the memo
 * through a MemoReport. When the window is resized, the memo alone is laid out again.
 */
#include "app/form1.h"

#include <QFile>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <algorithm>
#include <string>

#include "app/application.h"
#include "app/memo_report.h"
#include "app/spin_edit.h"
#include "bench/run.h"

namespace bb {

TForm1* Form1 = nullptr;

namespace {

constexpr int kClientWidth = 564;
constexpr int kClientHeight = 563;
// The memo's distances to the client area's edges.
constexpr int kMemoLeft = 9;
constexpr int kMemoTop = 112;
constexpr int kMemoRight = 10;
constexpr int kMemoBottom = 12;

QFont WindowFont() {
    // Tahoma 8 pt is 11 px at 96 dpi; DejaVu Sans is installed with the program where Tahoma is not.
    QFont font(QFontDatabase::hasFamily(QStringLiteral("Tahoma")) ? QStringLiteral("Tahoma")
                                                                  : QStringLiteral("DejaVu Sans"));
    // A size in pixels keeps the text in step with the fixed coordinates, whatever dpi the screen
    // reports.
    font.setPixelSize(11);
    font.setStyleHint(QFont::SansSerif);
    return font;
}

QLabel* MakeLabel(QWidget* parent, const char* name, const QString& text, QRect rect) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    // A label sizes itself to its text: a wider substitute font widens it rather than clipping it.
    rect.setWidth(std::max(rect.width(), QFontMetrics(parent->font()).horizontalAdvance(text)));
    label->setGeometry(rect);
    return label;
}

QPushButton* MakeButton(QWidget* parent, const char* name, const char* text, int left) {
    auto* button = new QPushButton(QLatin1String(text), parent);
    button->setObjectName(QLatin1String(name));
    // The buttons form one row that ends at 77 + 25 = 102, ten pixels above the memo's top at 112.
    button->setGeometry(left, 77, 82, 25);
    return button;
}

}  // namespace

TForm1::TForm1(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("LZO / Snappy / SynLZ / LZ4 / QuickLZ / ZLib"));
    // Must come before the labels are made, since MakeLabel measures their text in the parent's
    // font.
    setFont(WindowFont());
    QPalette colours = palette();
    colours.setColor(QPalette::Window, colours.color(QPalette::Button));
    setPalette(colours);
    setAutoFillBackground(true);

    Label1 = MakeLabel(this, "Label1", QStringLiteral("Source file"), {9, 14, 50, 13});
    Label2 = MakeLabel(this, "Label2", QStringLiteral("Loop count"), {8, 45, 53, 13});

    edSrcPath = new QLineEdit(QStringLiteral("medium.json"), this);
    edSrcPath->setObjectName(QStringLiteral("edSrcPath"));
    edSrcPath->setGeometry(104, 11, 450, 21);

    edLoopCount = new SpinEdit(this);
    edLoopCount->setObjectName(QStringLiteral("edLoopCount"));
    edLoopCount->setGeometry(104, 42, 121, 22);
    edLoopCount->setValue(1000);

    btnLZO = MakeButton(this, "btnLZO", "LZO", 8);
    btnSnappy = MakeButton(this, "btnSnappy", "Snappy", 100);
    btnSynLZ = MakeButton(this, "btnSynLZ", "SynLZ", 193);
    btnLZ4 = MakeButton(this, "btnLZ4", "LZ4", 285);
    btnQuickLZ = MakeButton(this, "btnQuickLZ", "QuickLZ", 378);
    btnZLib = MakeButton(this, "btnZLib", "ZLib", 470);

    Memo1 = new QPlainTextEdit(QStringLiteral("Memo1"), this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    // At the initial size the memo is 564 - 9 - 10 = 545 wide and 563 - 112 - 12 = 439 high.
    Memo1->setGeometry(kMemoLeft, kMemoTop, kClientWidth - kMemoLeft - kMemoRight,
                       kClientHeight - kMemoTop - kMemoBottom);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo1->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    Memo1->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    // Tab leaves the memo, as it does every other control.
    Memo1->setTabChangesFocus(true);

    setTabOrder(edSrcPath, edLoopCount);
    setTabOrder(edLoopCount, btnLZO);
    setTabOrder(btnLZO, btnSnappy);
    setTabOrder(btnSnappy, btnSynLZ);
    setTabOrder(btnSynLZ, btnLZ4);
    setTabOrder(btnLZ4, btnQuickLZ);
    setTabOrder(btnQuickLZ, btnZLib);
    setTabOrder(btnZLib, Memo1);

    // The member pointer is captured by value because the connection outlives this constructor.
    // The click itself only posts; the handler runs later with the window as receiver, and Qt
    // discards the posted event if the window is destroyed first.
    const auto bind = [this](QPushButton* button, void (TForm1::*handler)()) {
        connect(button, &QPushButton::clicked, this,
                [this, handler] { Application::Post(this, [this, handler] { (this->*handler)(); }); });
    };
    bind(btnLZO, &TForm1::btnLZOClick);
    bind(btnSnappy, &TForm1::btnSnappyClick);
    bind(btnSynLZ, &TForm1::btnSynLZClick);
    bind(btnLZ4, &TForm1::btnLZ4Click);
    bind(btnQuickLZ, &TForm1::btnQuickLZClick);
    bind(btnZLib, &TForm1::btnZLibClick);

    // resizeEvent goes through Memo1, so the memo has to exist before a resize can be delivered.
    resize(kClientWidth, kClientHeight);
    FormCreate();
}

// Removes the text "Memo1" that the constructor gave the control.
void TForm1::FormCreate() { Memo1->clear(); }

void TForm1::Run(std::string_view label) {
    // Encoded for the file system, so that spaces and non-ASCII letters reach the run intact.
    const std::string path = QFile::encodeName(edSrcPath->text()).toStdString();
    MemoReport report(*Memo1);
    // The label has to name a catalogue row with a window entry, as the result is dereferenced at
    // once. The loop count goes in as a function, so the box is read when the run asks for it and
    // not here.
    RunBenchmark(
        *FindWindowCodec(label)->window, path, [this] { return edLoopCount->value(); }, report);
}

void TForm1::btnLZOClick() { Run("LZO"); }
void TForm1::btnSnappyClick() { Run("Snappy"); }
void TForm1::btnSynLZClick() { Run("SynLZ"); }
void TForm1::btnLZ4Click() { Run("LZ4"); }
void TForm1::btnQuickLZClick() { Run("QuickLZ"); }
void TForm1::btnZLibClick() { Run("ZLib"); }

void TForm1::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const QSize client = event->size();
    // A window smaller than the margins gives the memo a size of zero, not a negative one: a width
    // of 15 makes 15 - 9 - 10 = -4, which becomes 0.
    Memo1->setGeometry(kMemoLeft, kMemoTop, std::max(0, client.width() - kMemoLeft - kMemoRight),
                       std::max(0, client.height() - kMemoTop - kMemoBottom));
}

}  // namespace bb
