// SPDX-License-Identifier: GPL-3.0-or-later
// A working folder of the test's own, where the INI files land, and the files in it.
#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

void WriteFile(const QString& name, const QByteArray& bytes);
QByteArray ReadFile(const QString& name);

// Makes a new empty folder the working directory for its lifetime; the INI files land there.
class WorkFolder
{
public:
    WorkFolder();
    ~WorkFolder();
    bool IsValid() const { return m_dir.isValid(); }
    QString Path() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
    QString m_oldDir;
};
