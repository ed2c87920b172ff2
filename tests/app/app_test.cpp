// The main window under the offscreen platform: controls, the loop-count box, runs and the error box.
#include <QAbstractButton>
#include <QClipboard>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStyle>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <climits>
#include <memory>

#include "app/application.h"
#include "app/form1.h"
#include "app/memo_report.h"
#include "app/spin_edit.h"
#include "app/titles.h"
#include "bench/run.h"

namespace {

// What the error box showed before the watcher closed it with OK.
struct ShownBox {
    // Stays false when no box appeared, so tests check it before they rely on the other fields.
    bool seen = false;
    bool modal = false;
    QString text;
    QString title;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons;
};

// Polls for the modal message box that a failing run opens, records it and presses OK.
class BoxWatcher {
public:
    // Must exist before the click that fails: the click does not return until the box is closed,
    // and this timer fires inside the box's own event loop.
    BoxWatcher() {
        timer_.callOnTimeout([this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            // No modal widget, or one of another class, leaves the timer running for the next try
            // 10 ms later.
            if (box == nullptr) return;
            // One watcher handles one box; with the timer stopped, a second box would stay open
            // and block the test.
            timer_.stop();
            shown.seen = true;
            shown.modal = box->isModal();
            shown.text = box->text();
            shown.title = box->windowTitle();
            shown.icon = box->icon();
            shown.buttons = box->standardButtons();
            // Comes last because the click closes the box, and everything above has to be read
            // from it first.
            box->button(QMessageBox::Ok)->click();
        });
        timer_.start(10);
    }
    ShownBox shown;

private:
    QTimer timer_;
};

// A file that cannot be opened reads as empty. Comparing the result with SampleText() still fails
// then, as that text is never empty.
QByteArray ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Replaces existing content but does not create folders, so the parent folder must exist. A
// partial write counts as failure.
bool WriteAll(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// A few kilobytes of repetitive text, like the bundled sample.
QByteArray SampleText() {
    // Yields the same 7,890 bytes on each call (200 rows of 37 fixed characters plus 490 digits),
    // so tests can call it again to check a restored file.
    QByteArray text;
    for (int i = 0; i < 200; ++i) text += "{\"id\": " + QByteArray::number(i) + ", \"name\": \"item\", \"ok\": true}\n";
    return text;
}

}  // namespace

// Qt Test runs the private slots as test functions, and a slot ending in _data fills the table for
// the one it is named after. init and cleanup surround each function and each table row, so every
// case starts with a new window and an empty folder. Pointers taken from form_ are valid only
// within one case.
class AppTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<bb::TForm1> form_;
    std::unique_ptr<QTemporaryDir> dir_;

    // The split keeps empty parts, so a trailing line break adds an empty last entry, and an empty
    // memo gives one empty line, not zero lines.
    QStringList MemoLines() const { return form_->Memo1->toPlainText().split(u'\n'); }

    // A click as the user makes it; the handler runs from the event loop.
    void Click(QPushButton* button) {
        QTest::mouseClick(button, Qt::LeftButton);
        // Delivers the queued handler call here, so the whole run, including any error box, is
        // over when Click returns and the tests can check results at once.
        QCoreApplication::sendPostedEvents();
    }

    QString Sample(const QString& name) {
        const QString path = dir_->filePath(name);
        // QVERIFY cannot be used here because it returns without a value on failure; qFatal ends
        // the whole test program instead.
        if (!WriteAll(path, SampleText())) qFatal("cannot write the sample");
        return path;
    }

    // Aims 5 pixels inside the right edge, near the top for up and near the bottom for down. In
    // the 121 x 22 box these are (116, 5) and (116, 17).
    QPoint SpinButtonPoint(bool up) const {
        const bb::SpinEdit* box = form_->edLoopCount;
        return {box->width() - 5, up ? 5 : box->height() - 5};
    }

private slots:
    void init() {
        dir_ = std::make_unique<QTemporaryDir>();
        QVERIFY(dir_->isValid());
        form_ = std::make_unique<bb::TForm1>();
        form_->show();
        // Simulated mouse and key input needs a window that is really on screen. A failure in init
        // skips the test function itself.
        QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
    }

    // Also runs after a failed test. The window goes first, then the folder, whose destructor
    // deletes the files the run left in it.
    void cleanup() {
        form_.reset();
        dir_.reset();
    }

    void startState() {
        QCOMPARE(form_->objectName(), QStringLiteral("Form1"));
        QCOMPARE(form_->windowTitle(), QStringLiteral("LZO / Snappy / SynLZ / LZ4 / QuickLZ / ZLib"));
        QCOMPARE(form_->size(), QSize(564, 563));
        QCOMPARE(form_->palette().color(QPalette::Window), form_->palette().color(QPalette::Button));
        QCOMPARE(form_->font().pixelSize(), 11);
        QCOMPARE(form_->Memo1->toPlainText(), QString());
        QCOMPARE(form_->edSrcPath->text(), QStringLiteral("medium.json"));
        QCOMPARE(form_->edLoopCount->text(), QStringLiteral("1000"));
        QCOMPARE(form_->edLoopCount->value(), 1000);
        // Both limits are 0 while the value is 1000: equal limits mean no limit, which the step
        // from 0 to -1 in spinStep_data relies on as well.
        QCOMPARE(form_->edLoopCount->minValue(), 0);
        QCOMPARE(form_->edLoopCount->maxValue(), 0);
        QCOMPARE(form_->Memo1->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
        QCOMPARE(form_->Memo1->lineWrapMode(), QPlainTextEdit::WidgetWidth);
        QVERIFY(!form_->Memo1->isReadOnly());

        // Declaration order is the order of the form's child widgets.
        QStringList names;
        for (QObject* child : form_->children())
            if (child->isWidgetType()) names << child->objectName();
        QCOMPARE(names, (QStringList{"Label1", "Label2", "edSrcPath", "edLoopCount", "btnLZO", "btnSnappy", "btnSynLZ",
                                     "btnLZ4", "btnQuickLZ", "btnZLib", "Memo1"}));
    }

    // The text column holds what the control shows at start. For labels the rectangle's width is
    // only a minimum; the other controls must match it exactly.
    void controls_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QRect>("geometry");
        QTest::addColumn<QString>("text");
        QTest::newRow("Label1") << "Label1"
                                << "QLabel" << QRect(9, 14, 50, 13) << "Source file";
        QTest::newRow("Label2") << "Label2"
                                << "QLabel" << QRect(8, 45, 53, 13) << "Loop count";
        QTest::newRow("edSrcPath") << "edSrcPath"
                                   << "QLineEdit" << QRect(104, 11, 450, 21) << "medium.json";
        QTest::newRow("edLoopCount") << "edLoopCount"
                                     << "bb::SpinEdit" << QRect(104, 42, 121, 22) << "1000";
        QTest::newRow("btnLZO") << "btnLZO"
                                << "QPushButton" << QRect(8, 77, 82, 25) << "LZO";
        QTest::newRow("btnSnappy") << "btnSnappy"
                                   << "QPushButton" << QRect(100, 77, 82, 25) << "Snappy";
        QTest::newRow("btnSynLZ") << "btnSynLZ"
                                  << "QPushButton" << QRect(193, 77, 82, 25) << "SynLZ";
        QTest::newRow("btnLZ4") << "btnLZ4"
                                << "QPushButton" << QRect(285, 77, 82, 25) << "LZ4";
        QTest::newRow("btnQuickLZ") << "btnQuickLZ"
                                    << "QPushButton" << QRect(378, 77, 82, 25) << "QuickLZ";
        QTest::newRow("btnZLib") << "btnZLib"
                                 << "QPushButton" << QRect(470, 77, 82, 25) << "ZLib";
        QTest::newRow("Memo1") << "Memo1"
                               << "QPlainTextEdit" << QRect(9, 112, 545, 439) << "";
    }

    void controls() {
        QFETCH(QString, name);
        QFETCH(QString, kind);
        QFETCH(QRect, geometry);
        QFETCH(QString, text);
        // The search stays at the form's direct children, so a control moved into a container
        // widget would fail here even if it looked the same.
        auto* widget = form_->findChild<QWidget*>(name, Qt::FindDirectChildrenOnly);
        QVERIFY(widget != nullptr);
        // The meta-object reports the real class with its namespace, which is why the table says
        // bb::SpinEdit.
        QCOMPARE(QString::fromLatin1(widget->metaObject()->className()), kind);
        if (auto* label = qobject_cast<QLabel*>(widget)) {
            // A label widens only when the substitute font needs the room.
            QCOMPARE(label->pos(), geometry.topLeft());
            QCOMPARE(label->height(), geometry.height());
            QVERIFY(label->width() >= geometry.width());
            QVERIFY(label->width() >= label->fontMetrics().horizontalAdvance(text));
            QCOMPARE(label->text(), text);
            QCOMPARE(label->focusPolicy(), Qt::NoFocus);
            return;
        }
        QCOMPARE(widget->geometry(), geometry);
        // A cast to the wrong class gives null and skips that check, so each row's text is read
        // through the accessor its own class offers.
        if (auto* button = qobject_cast<QPushButton*>(widget)) QCOMPARE(button->text(), text);
        if (auto* edit = qobject_cast<QLineEdit*>(widget)) QCOMPARE(edit->text(), text);
        if (auto* spin = qobject_cast<bb::SpinEdit*>(widget)) QCOMPARE(spin->text(), text);
        if (auto* memo = qobject_cast<QPlainTextEdit*>(widget)) QCOMPARE(memo->toPlainText(), text);
    }

    // Follows the focus chain once around from the path box. The chain also holds widgets that are
    // not tab stops of interest, such as internal children, so only the expected ones are
    // recorded.
    void tabOrder() {
        const QList<QWidget*> expected{form_->edSrcPath,  form_->edLoopCount, form_->btnLZO,
                                       form_->btnSnappy,  form_->btnSynLZ,    form_->btnLZ4,
                                       form_->btnQuickLZ, form_->btnZLib,     form_->Memo1};
        QList<QWidget*> order;
        QWidget* widget = form_->edSrcPath;
        do {
            if (expected.contains(widget)) order << widget;
            // The chain is a ring, so the walk normally ends back at the start. The size test also
            // ends it once 10 entries are recorded, one more than the nine expected.
            widget = widget->nextInFocusChain();
        } while (widget != form_->edSrcPath && order.size() <= expected.size());
        QCOMPARE(order, expected);
        for (QWidget* control : expected) QVERIFY(control->focusPolicy() & Qt::TabFocus);
        // Tab leaves the memo instead of typing a tab character.
        QVERIFY(form_->Memo1->tabChangesFocus());
    }

    void resizeMovesOnlyTheMemo() {
        // The geometries are taken before the first resize, so every later size is compared with
        // the starting layout.
        QList<QPair<QWidget*, QRect>> fixed;
        for (QObject* child : form_->children())
            if (auto* widget = qobject_cast<QWidget*>(child); widget && widget != form_->Memo1)
                fixed << qMakePair(widget, widget->geometry());
        for (const QSize size : {QSize(900, 700), QSize(400, 300), QSize(564, 563)}) {
            form_->resize(size);
            // Lets pending resize and layout events take effect before the geometry is measured.
            QCoreApplication::processEvents();
            // The memo keeps its top left corner and its margins of 10 pixels right and 12 below.
            // 900 x 700 gives 881 x 576, and the last size, 564 x 563, gives the starting 545 x
            // 439 again.
            QCOMPARE(form_->Memo1->geometry(), QRect(9, 112, size.width() - 19, size.height() - 124));
            for (const auto& [widget, geometry] : fixed) QCOMPARE(widget->geometry(), geometry);
        }
    }

    // The whole text must parse: optional leading spaces, an optional sign, then decimal digits or
    // hex after $ or 0x. Anything else reads as 0, including trailing spaces. "-$10" gives -16.
    void spinValue_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("value");
        QTest::newRow("decimal") << "1000" << 1000;
        QTest::newRow("leading spaces") << " 12" << 12;
        QTest::newRow("plus sign") << "+7" << 7;
        QTest::newRow("negative") << "-5" << -5;
        QTest::newRow("dollar hex") << "$1F" << 31;
        QTest::newRow("0x hex") << "0x1f" << 31;
        QTest::newRow("negative hex") << "-$10" << -16;
        QTest::newRow("fraction") << "10.5" << 0;
        QTest::newRow("empty") << "" << 0;
        QTest::newRow("letters") << "abc" << 0;
        // One above the largest int gives 0 and is not clamped to INT_MAX, whereas the same digits
        // with a minus sign are exactly INT_MIN and stay valid.
        QTest::newRow("above int32") << "2147483648" << 0;
        QTest::newRow("int32 max") << "2147483647" << INT_MAX;
        QTest::newRow("int32 min") << "-2147483648" << INT_MIN;
        QTest::newRow("trailing space") << "12 " << 0;
        QTest::newRow("sign only") << "-" << 0;
        QTest::newRow("prefix only") << "$" << 0;
        QTest::newRow("space after sign") << "- 5" << 0;
    }

    void spinValue() {
        QFETCH(QString, text);
        QFETCH(int, value);
        form_->edLoopCount->setText(text);
        QCOMPARE(form_->edLoopCount->value(), value);
        // Reading the value must not rewrite the text: "abc" reads as 0 but stays "abc".
        QCOMPARE(form_->edLoopCount->text(), text);
    }

    // A step starts from the value the text reads as and writes the result in decimal. "$1F" is
    // 31, so one step up shows "32"; "abc" counts as 0 and becomes "1".
    void spinStep_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("steps");
        QTest::addColumn<QString>("after");
        QTest::newRow("up") << "1000" << 1 << "1001";
        QTest::newRow("down below zero") << "0" << -1 << "-1";
        QTest::newRow("up from letters") << "abc" << 1 << "1";
        QTest::newRow("up from hex") << "$1F" << 1 << "32";
        QTest::newRow("down from negative") << "-5" << -1 << "-6";
        // The step is expected to wrap within 32 bits, not to stop at INT_MAX. Plain signed
        // addition would be undefined behaviour in C++ for this row.
        QTest::newRow("wraps at the top") << "2147483647" << 1 << "-2147483648";
    }

    void spinStep() {
        QFETCH(QString, text);
        QFETCH(int, steps);
        QFETCH(QString, after);
        form_->edLoopCount->setText(text);
        form_->edLoopCount->stepBy(steps);
        QCOMPARE(form_->edLoopCount->text(), after);
    }

    void spinButtonsAndArrowKeys() {
        bb::SpinEdit* box = form_->edLoopCount;
        // Starts from text that reads as 0. One click up gives 1, two down give -1, two Up keys
        // give 1 and one Down key gives 0.
        box->setText("abc");
        QTest::mouseClick(box, Qt::LeftButton, {}, SpinButtonPoint(true));
        QCOMPARE(box->text(), QStringLiteral("1"));
        QTest::mouseClick(box, Qt::LeftButton, {}, SpinButtonPoint(false));
        QTest::mouseClick(box, Qt::LeftButton, {}, SpinButtonPoint(false));
        QCOMPARE(box->text(), QStringLiteral("-1"));
        QTest::keyClick(box, Qt::Key_Up);
        QTest::keyClick(box, Qt::Key_Up);
        QCOMPARE(box->text(), QStringLiteral("1"));
        QTest::keyClick(box, Qt::Key_Down);
        QCOMPARE(box->text(), QStringLiteral("0"));
        // Only the arrow keys step.
        QTest::keyClick(box, Qt::Key_PageUp);
        QCOMPARE(box->text(), QStringLiteral("0"));

        // Times in milliseconds: a held button waits 400 before it repeats, then steps every 100.
        // The box is passed in because the style may answer differently for each widget.
        QCOMPARE(box->style()->styleHint(QStyle::SH_SpinBox_ClickAutoRepeatThreshold, nullptr, box), 400);
        QCOMPARE(box->style()->styleHint(QStyle::SH_SpinBox_ClickAutoRepeatRate, nullptr, box), 100);
    }

    void spinTextStaysWhenFocusLeaves() {
        form_->activateWindow();
        // Keyboard focus only moves between controls while the window is active, so the hasFocus
        // checks below depend on this.
        QVERIFY(QTest::qWaitForWindowActive(form_.get()));
        // Both texts would show a box that tidies its content on leaving: "-5" lies below the
        // nominal minimum of 0, and a number with a fraction reads as 0.
        for (const QString& text : {QStringLiteral("-5"), QStringLiteral("10") + QLocale().decimalPoint() + "5"}) {
            form_->edLoopCount->setFocus();
            QTRY_VERIFY(form_->edLoopCount->hasFocus());
            form_->edLoopCount->selectAll();
            // Clears and retypes through key events, as a user would, because setText would bypass
            // the key handling.
            QTest::keyClick(form_->edLoopCount, Qt::Key_Delete);
            QTest::keyClicks(form_->edLoopCount, text);
            QCOMPARE(form_->edLoopCount->text(), text);
            form_->edSrcPath->setFocus();
            QTRY_VERIFY(form_->edSrcPath->hasFocus());
            QCOMPARE(form_->edLoopCount->text(), text);
        }
    }

    void spinTypingFilter_data() {
        // The accepted separator follows the locale, so the row must be built from it; a fixed "."
        // would fail where the comma is used.
        const QString separator = QLocale().decimalPoint();
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<int>("refused");
        QTest::newRow("digits and signs") << "-12+3"
                                          << "-12+3" << 0;
        QTest::newRow("decimal separator") << "10" + separator + "5"
                                           << "10" + separator + "5" << 0;
        QTest::newRow("letters refused") << "1a2b"
                                         << "12" << 2;
        // The filter drops $ and F one by one and keeps the 1, hence two refusals. A hex number
        // can therefore be set from code or pasted, but not typed.
        QTest::newRow("hex prefix refused") << "$1F"
                                            << "1" << 2;
        // Typing a space is refused although value() accepts leading spaces in text that was set
        // from code.
        QTest::newRow("space refused") << " 7"
                                       << "7" << 1;
    }

    void spinTypingFilter() {
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        QFETCH(int, refused);
        bb::SpinEdit* box = form_->edLoopCount;
        box->setText(QString());
        // The signal is expected once per refused key, so the count shows how many characters were
        // dropped, not merely that some were.
        QSignalSpy refusals(box, &bb::SpinEdit::keyRefused);
        QTest::keyClicks(box, typed);
        QCOMPARE(box->text(), shown);
        QCOMPARE(refusals.count(), refused);
    }

    void spinControlKeys() {
        bb::SpinEdit* box = form_->edLoopCount;
        QSignalSpy refusals(box, &bb::SpinEdit::keyRefused);
        box->setText("123");
        QTest::keyClick(box, Qt::Key_Backspace);
        QCOMPARE(box->text(), QStringLiteral("12"));
        QCOMPARE(refusals.count(), 0);
        // Return and Enter count as refused keys and leave the text alone, while Backspace above
        // edits without a refusal.
        QTest::keyClick(box, Qt::Key_Return);
        QTest::keyClick(box, Qt::Key_Enter);
        QCOMPARE(refusals.count(), 2);
        QCOMPARE(box->text(), QStringLiteral("12"));

        // Pasted text is not filtered.
        QGuiApplication::clipboard()->setText("$ab");
        box->selectAll();
        QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(box->text(), QStringLiteral("$ab"));
        // The pasted $ works as the hex prefix, so the value is 171. The refusal count stays at 2,
        // so the paste shortcut itself is not refused either.
        QCOMPARE(box->value(), 0xab);
        QCOMPARE(refusals.count(), 2);
    }

    // A line break goes between lines, not after the last one: "first" alone leaves exactly
    // "first". An appended empty line thus shows up as a trailing break and still counts as a
    // line.
    void memoLines() {
        QPlainTextEdit* memo = form_->Memo1;
        bb::MemoReport report(*memo);
        report.AppendLine("first");
        QCOMPARE(memo->toPlainText(), QStringLiteral("first"));
        report.AppendLine("");
        report.AppendLine("third");
        QCOMPARE(MemoLines(), (QStringList{"first", "", "third"}));
        report.AppendLine("");
        QCOMPARE(MemoLines(), (QStringList{"first", "", "third", ""}));
    }

    void synLZRunAppendsFiveLinesAndWritesBothFiles() {
        const QString source = Sample("sample.json");
        form_->edSrcPath->setText(source);
        // The loop count repeats the work but not the report: three rounds still give a single
        // block of five lines.
        form_->edLoopCount->setValue(3);
        Click(form_->btnSynLZ);

        const QStringList lines = MemoLines();
        QCOMPARE(lines.size(), 5);
        QVERIFY2(QRegularExpression("^SynLZ compress: \\d+ms$").match(lines[0]).hasMatch(), qPrintable(lines[0]));
        QVERIFY2(QRegularExpression("^SynLZ decompress: \\d+ms$").match(lines[1]).hasMatch(), qPrintable(lines[1]));
        QVERIFY2(QRegularExpression("^SynLZ total: \\d+ms$").match(lines[2]).hasMatch(), qPrintable(lines[2]));
        const qint64 compressed = QFileInfo(source + ".synlz").size();
        QVERIFY(compressed > 0);
        // Integer division drops the fraction, as the report must: 2000 bytes out of 7890 would
        // show 25%.
        const qint64 percent = compressed * 100 / SampleText().size();
        QCOMPARE(lines[3], QStringLiteral("SynLZ size: %1 (%2%)").arg(compressed).arg(percent));
        QCOMPARE(lines[4], QString());
        // The two output names differ: the compressed file gets .synlz appended to the full name,
        // while the restored file has it before the extension.
        QCOMPARE(ReadAll(dir_->filePath("sample.synlz.json")), SampleText());

        // A second run appends a second block below the first.
        Click(form_->btnSynLZ);
        // Each block ends with an empty line, so the second one starts at index 5 with no
        // separator of its own.
        QCOMPARE(MemoLines().size(), 10);
        QVERIFY(MemoLines()[5].startsWith("SynLZ compress: "));
    }

    void failingRunShowsTheErrorBox() {
        const QString missing = dir_->filePath("missing.json");
        form_->edSrcPath->setText(missing);
        BoxWatcher watcher;
        Click(form_->btnLZ4);
        QVERIFY(watcher.shown.seen);
        QVERIFY(watcher.shown.modal);
        QCOMPARE(watcher.shown.text,
                 QStringLiteral("Cannot open file \"%1\". No such file or directory.").arg(missing));
        QCOMPARE(watcher.shown.icon, QMessageBox::Critical);
        QCOMPARE(watcher.shown.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
        const auto* application = qobject_cast<bb::Application*>(QCoreApplication::instance());
        // The expected title is worked out from the program's first argument, so the test does not
        // depend on what the executable is called.
        QCOMPARE(watcher.shown.title,
                 QString::fromStdString(bb::ApplicationTitle(QCoreApplication::arguments().first().toStdString())));
        QCOMPARE(watcher.shown.title, application->title());
        // The source is opened before anything is reported, so a missing file leaves the memo
        // empty.
        QCOMPARE(form_->Memo1->toPlainText(), QString());
    }

    void linesBeforeAnErrorStayAndTheWindowGoesOn() {
        const QString empty = dir_->filePath("empty.json");
        // An empty source can be compressed and restored; the run fails only at the size line,
        // where the percentage divides by the source length of 0.
        QVERIFY(WriteAll(empty, {}));
        form_->edSrcPath->setText(empty);
        form_->edLoopCount->setValue(2);
        {
            BoxWatcher watcher;
            Click(form_->btnSynLZ);
            QVERIFY(watcher.shown.seen);
            QCOMPARE(watcher.shown.text, QStringLiteral("Division by zero."));
        }
        QStringList lines = MemoLines();
        // The three timing lines were already in the memo when the error came. The size line and
        // the closing empty line are missing.
        QCOMPARE(lines.size(), 3);
        QVERIFY(lines[2].startsWith("SynLZ total: "));
        // The compressed file is written before the size line is made, so it remains after the
        // error.
        QVERIFY(QFileInfo::exists(empty + ".synlz"));

        form_->edSrcPath->setText(Sample("after.json"));
        Click(form_->btnSynLZ);
        lines = MemoLines();
        // 3 lines left by the failed run plus 5 new ones. Without a closing empty line, the new
        // block begins directly at index 3.
        QCOMPARE(lines.size(), 8);
        QVERIFY(lines[3].startsWith("SynLZ compress: "));
        QVERIFY(lines[6].startsWith("SynLZ size: "));
    }

    void typedMemoTextStaysAboveTheNextRun() {
        // The typed text has no line break at its end, so the report must start a new line itself:
        // 1 typed line plus 5 gives 6.
        QTest::keyClicks(form_->Memo1, "my notes");
        form_->edSrcPath->setText(Sample("notes.json"));
        form_->edLoopCount->setValue(1);
        Click(form_->btnSynLZ);
        const QStringList lines = MemoLines();
        QCOMPARE(lines.size(), 6);
        QCOMPARE(lines[0], QStringLiteral("my notes"));
        QVERIFY(lines[1].startsWith("SynLZ compress: "));
    }

    void pathWithSpacesAndNonAsciiLetters() {
        // The folder has to be created first because Sample only opens the file for writing.
        QVERIFY(QDir(dir_->path()).mkdir(QStringLiteral("dossier été")));
        const QString source = Sample(QStringLiteral("dossier été/données ü.json"));
        form_->edSrcPath->setText(source);
        form_->edLoopCount->setValue(1);
        Click(form_->btnSynLZ);
        QCOMPARE(MemoLines().size(), 5);
        QVERIFY(QFileInfo::exists(source + ".synlz"));
        QCOMPARE(ReadAll(dir_->filePath(QStringLiteral("dossier été/données ü.synlz.json"))), SampleText());

        // The error box shows such a path as typed.
        const QString missing = dir_->filePath(QStringLiteral("dossier été/ñame.json"));
        form_->edSrcPath->setText(missing);
        BoxWatcher watcher;
        Click(form_->btnSynLZ);
        QVERIFY(watcher.shown.seen);
        // Compares only the part that holds the path; the reason after it is checked in
        // failingRunShowsTheErrorBox.
        QVERIFY2(watcher.shown.text.startsWith(QStringLiteral("Cannot open file \"%1\". ").arg(missing)),
                 qPrintable(watcher.shown.text));
    }
};

// Creates bb::Application itself instead of using QTEST_MAIN, because the error box test casts the
// running instance to that class and asks for its title. It is declared before the test object, so
// it outlives every widget.
int main(int argc, char** argv) {
    bb::Application application(argc, argv);
    AppTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "app_test.moc"
