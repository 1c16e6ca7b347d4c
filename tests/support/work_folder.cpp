// SPDX-License-Identifier: GPL-3.0-or-later
// A working folder of the test's own, and the files in it.
#include "tests/support/work_folder.h"

#include <QDir>
#include <QFile>

void WriteFile(const QString& name, const QByteArray& bytes)
{
    QFile f(name);
    if (!f.open(QIODevice::WriteOnly))
        qFatal("cannot write fixture %s", qPrintable(name));
    f.write(bytes);
}

QByteArray ReadFile(const QString& name)
{
    QFile f(name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

WorkFolder::WorkFolder()
    : m_oldDir(QDir::currentPath())
{
    if (m_dir.isValid())
        QDir::setCurrent(m_dir.path());
}

WorkFolder::~WorkFolder() { QDir::setCurrent(m_oldDir); }
