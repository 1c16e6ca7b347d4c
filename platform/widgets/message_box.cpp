// SPDX-License-Identifier: GPL-3.0-or-later
// Modal message boxes, the simple message dialog and the standard exception report.
#include "platform/widgets/message_box.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

static MessageBoxHookFn& Hook()
{
    static MessageBoxHookFn hook;
    return hook;
}

void SetMessageBoxHook(MessageBoxHookFn hook) { Hook() = std::move(hook); }

static QMessageBox::Icon QtIcon(MbIcon icon)
{
    switch (icon) {
    case MbIcon::Warning:
        return QMessageBox::Warning;
    case MbIcon::Question:
        return QMessageBox::Question;
    case MbIcon::Information:
        return QMessageBox::Information;
    case MbIcon::Error:
        return QMessageBox::Critical;
    case MbIcon::None:
        break;
    }
    return QMessageBox::NoIcon;
}

// A box closed without a choice, or not answered by a test's script.
static MbAnswer Unanswered(MbButtons buttons)
{
    switch (buttons) {
    case MbButtons::Ok:
        return MbAnswer::Ok;
    case MbButtons::YesNo:
        return MbAnswer::No;
    case MbButtons::YesNoCancel:
        break;
    }
    return MbAnswer::Cancel;
}

static MbAnswer Show(const MessageBoxRecord& box)
{
    if (Hook())
        return Hook()(box);

    QMessageBox mb(QtIcon(box.icon), box.caption, box.text);
    if (box.buttons == MbButtons::YesNoCancel) {
        mb.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        mb.button(QMessageBox::Yes)->setText(QStringLiteral("Tak"));
        mb.button(QMessageBox::No)->setText(QStringLiteral("Nie"));
        mb.button(QMessageBox::Cancel)->setText(QStringLiteral("Anuluj"));
    } else if (box.buttons == MbButtons::YesNo) {
        mb.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        mb.button(QMessageBox::Yes)->setText(QStringLiteral("Tak"));
        mb.button(QMessageBox::No)->setText(QStringLiteral("Nie"));
        mb.setEscapeButton(QMessageBox::No);
    } else {
        mb.setStandardButtons(QMessageBox::Ok);
    }
    switch (mb.exec()) {
    case QMessageBox::Yes:
        return MbAnswer::Yes;
    case QMessageBox::No:
        return MbAnswer::No;
    case QMessageBox::Cancel:
        return MbAnswer::Cancel;
    default:
        return Unanswered(box.buttons);
    }
}

MbAnswer MessageBox(const QString& text, const QString& caption, MbIcon icon, MbButtons buttons)
{
    return Show({ MbKind::MessageBox, text, caption, icon, buttons, nullptr });
}

void ShowMessage(const QString& text)
{
    Show({ MbKind::ShowMessage, text, QApplication::applicationName(), MbIcon::None, MbButtons::Ok,
        nullptr });
}

void ShowException(const QString& message)
{
    Show({ MbKind::Exception, message, QApplication::applicationName(), MbIcon::Error,
        MbButtons::Ok, nullptr });
}

OpenMessageBox::OpenMessageBox(const QString& text, const QString& caption, MbIcon icon)
{
    if (Hook()) {
        m_open = std::make_shared<bool>(true);
        Hook()({ MbKind::MessageBox, text, caption, icon, MbButtons::Ok, m_open });
        return;
    }
    m_box = new QMessageBox(QtIcon(icon), caption, text, QMessageBox::Ok);
    m_box->setWindowModality(Qt::ApplicationModal);
    QObject::connect(m_box, &QDialog::finished, m_box, &QObject::deleteLater);
    m_box->show();
}

OpenMessageBox::~OpenMessageBox() { Close(); }

void OpenMessageBox::Close()
{
    if (m_open)
        *m_open = false;
    // Gone already when the user answered it; deleted at once otherwise, as no event loop may
    // run again (the window closing at the end of the program).
    delete m_box.data();
}

MessageBoxRecorder::MessageBoxRecorder()
{
    SetMessageBoxHook([this](const MessageBoxRecord& box) {
        m_records.append(box);
        if (!m_script.isEmpty())
            return m_script.takeFirst();
        return Unanswered(box.buttons);
    });
}

MessageBoxRecorder::~MessageBoxRecorder() { SetMessageBoxHook(nullptr); }

QStringList MessageBoxRecorder::Texts() const
{
    QStringList texts;
    for (const MessageBoxRecord& r : m_records)
        texts.append(r.text);
    return texts;
}

QStringList MessageBoxRecorder::OpenTexts() const
{
    QStringList texts;
    for (const MessageBoxRecord& r : m_records) {
        if (r.open && *r.open)
            texts.append(r.text);
    }
    return texts;
}

void ReportExceptions(const std::function<void()>& work)
{
    try {
        work();
    } catch (const std::exception& e) {
        ShowException(QString::fromUtf8(e.what()));
    } catch (...) {
        // The original wrapped foreign exceptions in a general one with an empty message.
        ShowException(QString());
    }
}
