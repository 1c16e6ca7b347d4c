// SPDX-License-Identifier: GPL-3.0-or-later
// The numeric field of the settings dialogs, with the original's forgiving rules: it accepts any
// text while typing, clamps on leaving, and reads text that is no number as its minimum.
#pragma once

#include <QSpinBox>

class TCSpinEdit : public QSpinBox
{
    Q_OBJECT
public:
    explicit TCSpinEdit(QWidget* parent = nullptr);

    int MinValue() const { return minimum(); }
    int MaxValue() const { return maximum(); }
    void SetRange(int minValue, int maxValue) { setRange(minValue, maxValue); }

    // Reading settles the text first: no number gives MinValue, a number outside the range is
    // clamped, and the settled value is put back into the field.
    int Value();
    void SetValue(int value);

    // The text field itself, for what the user types.
    using QAbstractSpinBox::lineEdit;

protected:
    QValidator::State validate(QString& input, int& pos) const override;
    void fixup(QString& input) const override;
    // Enter and hiding interpret the text too; a number out of range is clamped there as well.
    int valueFromText(const QString& text) const override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    int Settle(const QString& text) const;
};
