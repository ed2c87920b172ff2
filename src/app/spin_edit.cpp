/*
 * Implements a number box that stores no number beside its text: value parses the text, and
 * setValue writes it after Bounded has applied the limits. Typed keys go through keyPressEvent,
 * which passes accepted ones to the base class and answers the others with a beep and keyRefused.
 * Steps arrive in stepBy, and leaving the box applies the limits to what was typed.
 */
#include "app/spin_edit.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>
#include <QProxyStyle>
#include <algorithm>

#include "core/numbers.h"

namespace bb {
namespace {

// Holding a button steps first after 400 ms, then every 100 ms, whatever the platform style says.
class RepeatStyle final : public QProxyStyle {
public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override {
        if (hint == SH_SpinBox_ClickAutoRepeatThreshold) return 400;
        if (hint == SH_SpinBox_ClickAutoRepeatRate) return 100;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

}  // namespace

std::optional<std::int32_t> ParseInt32(QStringView text) {
    // Any character beyond Latin-1 turns into '?', which the shared rule refuses like any other.
    const QByteArray latin1 = text.toLatin1();
    return ParseInt32(std::string_view(latin1.constData(), static_cast<std::size_t>(latin1.size())));
}

SpinEdit::SpinEdit(QWidget* parent) : QAbstractSpinBox(parent) {
    auto* style = new RepeatStyle;
    // QWidget::setStyle does not take ownership, so the box becomes the style's parent and deletes
    // it.
    style->setParent(this);
    setStyle(style);
}

std::int32_t SpinEdit::value() const { return ParseInt32(text()).value_or(min_); }

void SpinEdit::setValue(std::int32_t value) { setText(QString::number(Bounded(value))); }

void SpinEdit::setText(const QString& text) { lineEdit()->setText(text); }

std::int32_t SpinEdit::Bounded(std::int32_t value) const {
    if (min_ == max_) return value;
    // std::clamp needs its low bound first, so limits set the wrong way round are put in order:
    // with 10 and 1, a value of 20 becomes 10.
    return std::clamp(value, std::min(min_, max_), std::max(min_, max_));
}

void SpinEdit::stepBy(int steps) {
    // Added as unsigned, where overflow is defined to wrap: 2147483647 plus 1 gives -2147483648.
    // Any limits are applied to the wrapped sum.
    const auto sum = static_cast<std::uint32_t>(value()) + static_cast<std::uint32_t>(steps);
    setValue(static_cast<std::int32_t>(sum));
    selectAll();
}

QValidator::State SpinEdit::validate(QString&, int&) const { return QValidator::Acceptable; }

void SpinEdit::fixup(QString&) const {}

QAbstractSpinBox::StepEnabled SpinEdit::stepEnabled() const { return StepUpEnabled | StepDownEnabled; }

bool SpinEdit::AcceptsTyped(const QString& text) const {
    const QString separator = locale().decimalPoint();
    // The loop below compares single characters, so a separator of several is matched whole here.
    if (text == separator) return true;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        // Line breaks are refused before the next test lets the other control characters, such as
        // backspace, through. A key that makes no text gives an empty string, which passes.
        if (u == u'\r' || u == u'\n') return false;
        if (u < 0x20 || u == 0x7f) continue;
        if ((u >= u'0' && u <= u'9') || u == u'+' || u == u'-') continue;
        if (separator == c) continue;
        return false;
    }
    return true;
}

void SpinEdit::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Up:
        case Qt::Key_Down: QAbstractSpinBox::keyPressEvent(event); return;
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
            // Only the arrow keys step.
            QWidget::keyPressEvent(event);
            return;
        case Qt::Key_Return:
        // Leaves the switch for the refusal below, so Enter beeps and does not reach the base
        // class.
        case Qt::Key_Enter: break;
        default:
            // Shortcuts (paste, select all, undo) are not typing.
            if (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier) ||
                AcceptsTyped(event->text())) {
                QAbstractSpinBox::keyPressEvent(event);
                return;
            }
    }
    event->accept();
    QApplication::beep();
    emit keyRefused();
}

void SpinEdit::focusOutEvent(QFocusEvent* event) {
    QAbstractSpinBox::focusOutEvent(event);
    // Only a value outside set limits is written back; without limits the text stays as typed.
    const std::int32_t current = value();
    // With limits 1 and 100, a typed 500 becomes 100. Unreadable text counts as min_, which is
    // within the limits, so it stays as typed.
    if (Bounded(current) != current) setValue(current);
}

// An ignored wheel event leaves the number alone and goes on to the parent widget.
void SpinEdit::wheelEvent(QWheelEvent* event) { event->ignore(); }

}  // namespace bb
