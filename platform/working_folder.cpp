// SPDX-License-Identifier: GPL-3.0-or-later
// Choosing, making and entering the working folder.
#include "platform/working_folder.h"

#include <QDir>
#include <QFileInfo>

QString ChooseWorkingFolder(const QString& option)
{
    QString folder = option;
    if (folder.isEmpty())
        folder = qEnvironmentVariable("KIVOTEC_HOME");
    if (folder.isEmpty()) {
        QString data = qEnvironmentVariable("XDG_DATA_HOME");
        // The base directory specification ignores a relative value.
        if (data.isEmpty() || QDir::isRelativePath(data))
            data = QDir::homePath() + QStringLiteral("/.local/share");
        folder = data + QStringLiteral("/kivotec");
    }
    return QDir::cleanPath(QDir(folder).absolutePath());
}

bool EnterWorkingFolder(const QString& folder, QString& error)
{
    const QFileInfo info(folder);
    if (info.exists() && !info.isDir()) {
        error = QStringLiteral("%1 nie jest folderem").arg(folder);
        return false;
    }
    if (!info.exists() && !QDir().mkpath(folder)) {
        error = QStringLiteral("nie można utworzyć folderu %1").arg(folder);
        return false;
    }
    if (!QDir::setCurrent(folder)) {
        error = QStringLiteral("folder %1 jest niedostępny").arg(folder);
        return false;
    }
    return true;
}
