// SPDX-License-Identifier: GPL-3.0-or-later
// The numeric field of the settings dialogs, with the original's forgiving rules.
#include "platform/widgets/spin_edit.h"

#include <QLineEdit>

TCSpinEdit::TCSpinEdit(QWidget* parent)
    : QSpinBox(parent)
{
    // The field owns its rules; Qt's own correction would restore the old value instead.
    setCorrectionMode(QAbstractSpinBox::CorrectToNearestValue);
    setKeyboardTracking(false);
}

int TCSpinEdit::Settle(const QString& text) const
{
    bool ok = false;
    const qlonglong v = text.trimmed().toLongLong(&ok);
    if (!ok)
        return minimum();
    return int(qBound(qlonglong(minimum()), v, qlonglong(maximum())));
}

int TCSpinEdit::Value()
{
    const int v = Settle(lineEdit()->text());
    SetValue(v);
    return v;
}

void TCSpinEdit::SetValue(int value)
{
    setValue(value);
    // setValue leaves the text alone when the number did not change, but the field may still
    // hold the unsettled text the user typed.
    lineEdit()->setText(textFromValue(this->value()));
}

QValidator::State TCSpinEdit::validate(QString&, int&) const { return QValidator::Acceptable; }

void TCSpinEdit::fixup(QString& input) const { input = textFromValue(Settle(input)); }

int TCSpinEdit::valueFromText(const QString& text) const { return Settle(text); }

void TCSpinEdit::focusOutEvent(QFocusEvent* event)
{
    Value();
    QSpinBox::focusOutEvent(event);
}
