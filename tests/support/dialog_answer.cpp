// SPDX-License-Identifier: GPL-3.0-or-later
// Answering a modal dialog from inside its own event loop.
#include "tests/support/dialog_answer.h"

#include <QApplication>
#include <QDialog>
#include <QObject>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QWidget>

void WithDialog(const std::function<void()>& command, const std::function<void(QWidget&)>& answer)
{
    bool answered = false;
    // Gone when this returns: a command that opened no dialog leaves no call behind on a dead
    // stack.
    QObject guard;
    QTimer::singleShot(0, &guard, [&] {
        // A dialog that deletes itself on close must not be touched after answer closed it.
        QPointer<QWidget> dialog = QApplication::activeModalWidget();
        QVERIFY2(dialog, "no modal dialog is open");
        answered = true;
        answer(*dialog);
        if (!dialog || !dialog->isVisible())
            return;
        dialog->close();
        if (auto* d = qobject_cast<QDialog*>(dialog.data()); d && d->isVisible())
            d->reject();
    });
    command();
    QVERIFY2(answered, "the command opened no modal dialog");
}
