// SPDX-License-Identifier: GPL-3.0-or-later
// Modal message boxes, the simple message dialog and the standard exception report, with a hook
// through which tests see every box and answer it instead of a person.
#pragma once

#include <QList>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>

class QMessageBox;

enum class MbIcon { None, Warning, Question, Information, Error };
enum class MbButtons { Ok, YesNoCancel, YesNo };
enum class MbAnswer { Ok, Yes, No, Cancel };
// Which of the three ways a box was asked for.
enum class MbKind { MessageBox, ShowMessage, Exception };

struct MessageBoxRecord
{
    MbKind kind = MbKind::MessageBox;
    QString text;
    QString caption;
    MbIcon icon = MbIcon::None;
    MbButtons buttons = MbButtons::Ok;
    // Only for a box that does not wait for its answer (OpenMessageBox): true while it is open,
    // false once it was closed.
    std::shared_ptr<bool> open;
};

// A box without owner window; blocks in its own loop until answered.
MbAnswer MessageBox(const QString& text, const QString& caption, MbIcon icon = MbIcon::Warning,
    MbButtons buttons = MbButtons::Ok);
// The plain notice with the application's title and only an OK button.
void ShowMessage(const QString& text);
// What an exception that reached a handler's edge shows before the application goes on.
void ShowException(const QString& message);

// A box with only OK that does not wait for it: the caller goes on while it is open, and closes
// it when what it says is no longer so. Modal to the application as the others, so the user
// answers it before going on; going out of scope closes it too.
class OpenMessageBox
{
public:
    OpenMessageBox(const QString& text, const QString& caption, MbIcon icon = MbIcon::Warning);
    ~OpenMessageBox();
    OpenMessageBox(const OpenMessageBox&) = delete;
    OpenMessageBox& operator=(const OpenMessageBox&) = delete;

    void Close();

private:
    QPointer<QMessageBox> m_box;
    std::shared_ptr<bool> m_open;
};

using MessageBoxHookFn = std::function<MbAnswer(const MessageBoxRecord&)>;
// While a hook is installed no real box opens: the hook sees the box and its answer is returned
// (for an OpenMessageBox the answer means nothing: the box stays open until it is closed).
void SetMessageBoxHook(MessageBoxHookFn hook);

// Installs a hook for its lifetime that records every box and answers from a script
// (once the script runs out: OK for a box with only OK, No for Yes/No, Cancel otherwise).
class MessageBoxRecorder
{
public:
    MessageBoxRecorder();
    ~MessageBoxRecorder();
    MessageBoxRecorder(const MessageBoxRecorder&) = delete;
    MessageBoxRecorder& operator=(const MessageBoxRecorder&) = delete;

    void Answer(MbAnswer answer) { m_script.append(answer); }
    const QList<MessageBoxRecord>& Records() const { return m_records; }
    QStringList Texts() const;
    // The boxes shown without waiting (OpenMessageBox) that are open still.
    QStringList OpenTexts() const;
    void Clear() { m_records.clear(); }

private:
    QList<MessageBoxRecord> m_records;
    QList<MbAnswer> m_script;
};

// Runs a handler's work; an exception that leaves it is shown by the standard exception report
// and the application goes on, as it did when the report caught it at the message loop.
void ReportExceptions(const std::function<void()>& work);
