// The loop-count box: an edit field with up and down buttons whose value is whatever its text
// reads as, with no clamping or rewriting of the text unless limits are set.
#pragma once

#include <QAbstractSpinBox>
#include <QStringView>
#include <cstdint>
#include <optional>

namespace bb {

// The text as a signed 32-bit integer by the rule the command line's loop count shares
// (core/numbers.h): leading spaces, a sign, decimal or "$"/"0x" hexadecimal digits.
std::optional<std::int32_t> ParseInt32(QStringView text);

class SpinEdit : public QAbstractSpinBox {
    Q_OBJECT

public:
    explicit SpinEdit(QWidget* parent = nullptr);

    // The text read by ParseInt32, or minValue() when it does not read as a number.
    std::int32_t value() const;
    // Writes the number as the text, clamped to the limits when they differ.
    void setValue(std::int32_t value);
    // Replaces the text as it is, as pasting does.
    void setText(const QString& text);

    // Equal limits (the default, 0 and 0) mean no limits.
    std::int32_t minValue() const { return min_; }
    std::int32_t maxValue() const { return max_; }
    void setMinValue(std::int32_t value) { min_ = value; }
    void setMaxValue(std::int32_t value) { max_ = value; }

    // The buttons and arrow keys: value() plus steps, wrapping around the 32-bit range.
    void stepBy(int steps) override;
    // Any text may stand in the box; typing is filtered in keyPressEvent, pasting is not.
    QValidator::State validate(QString& input, int& pos) const override;
    void fixup(QString& input) const override;

signals:
    // A typed character was refused (after the beep).
    void keyRefused();

protected:
    StepEnabled stepEnabled() const override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    std::int32_t Bounded(std::int32_t value) const;
    bool AcceptsTyped(const QString& text) const;

    std::int32_t min_ = 0;
    std::int32_t max_ = 0;
};

}  // namespace bb
