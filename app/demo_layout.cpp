// SPDX-License-Identifier: GPL-3.0-or-later
// Offering and copying the demo layout into the working folder.
#include "app/demo_layout.h"

#include "platform/ini_file.h"
#include "platform/widgets/message_box.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

namespace {

const char* const kSettingsFiles[]
    = { "Konfiguracja.ini", "Cards.ini", "Panels.ini", "configport.ini" };

QString List(const QStringList& paths) { return paths.join(QStringLiteral(", ")); }

}

QString DemoLayoutFolder()
{
    const QString named = qEnvironmentVariable("KIVOTEC_DATA_DIR");
    if (!named.isEmpty())
        return QDir::cleanPath(named + QStringLiteral("/demo"));
    return QDir::cleanPath(QCoreApplication::applicationDirPath()
        + QStringLiteral("/" KIVOTEC_DATA_INSTALL_DIR "/demo"));
}

bool LacksSettings(const QString& folder)
{
    const QDir dir(folder);
    for (const char* name : kSettingsFiles) {
        if (QFileInfo::exists(dir.filePath(QLatin1String(name))))
            return false;
    }
    return true;
}

DemoCopy CopyDemoLayout(const QString& demo, const QString& folder)
{
    DemoCopy result;
    const QDir from(demo);
    const QDir to(folder);
    QStringList files;
    QDirIterator it(demo, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << from.relativeFilePath(it.next());
    files.sort();
    for (const QString& name : files) {
        const QString target = to.filePath(name);
        // A dangling link counts as there too: nothing is written through it.
        if (QFileInfo(target).exists() || QFileInfo(target).isSymLink()) {
            result.kept << name;
            continue;
        }
        // QFile::copy refuses to replace a file that appears meanwhile.
        if (!to.mkpath(QFileInfo(name).path()) || !QFile::copy(from.filePath(name), target)) {
            result.failed << name;
            continue;
        }
        // Writable by the user, whatever the shipped file's mode.
        QFile::setPermissions(
            target, QFile::permissions(target) | QFileDevice::WriteOwner | QFileDevice::ReadOwner);
        result.copied << name;
    }
    return result;
}

void OfferDemoLayout(const QString& folder, const QString& demo)
{
    if (!LacksSettings(folder) || !QFileInfo(demo).isDir() || QDir(demo).isEmpty())
        return;
    const QString question
        = QStringLiteral("Folder roboczy %1 nie ma jeszcze ustawień ani pulpitu.\n\n"
                         "Skopiować do niego przykładowy pulpit z %2? Pliki, które już są w "
                         "folderze, zostaną bez zmian.")
              .arg(QDir::toNativeSeparators(folder), QDir::toNativeSeparators(demo));
    if (MessageBox(question, QStringLiteral("Potwierdź"), MbIcon::Question, MbButtons::YesNoCancel)
        != MbAnswer::Yes)
        return;

    const DemoCopy copy = CopyDemoLayout(demo, folder);
    QString text;
    if (!copy.copied.isEmpty())
        text = QStringLiteral("Przykładowy pulpit skopiowano do folderu %1: %2.")
                   .arg(QDir::toNativeSeparators(folder), List(copy.copied));
    else
        text = QStringLiteral("Do folderu %1 nie skopiowano żadnego pliku.")
                   .arg(QDir::toNativeSeparators(folder));
    if (!copy.kept.isEmpty())
        text += QStringLiteral("\nBez zmian, bo już były: %1.").arg(List(copy.kept));
    if (!copy.failed.isEmpty())
        text += QStringLiteral("\nNie udało się skopiować: %1.").arg(List(copy.failed));
    if (copy.copied.contains(QStringLiteral("configport.ini"))) {
        const QString port
            = IniFile(QDir(folder).filePath(QStringLiteral("configport.ini")))
                  .ReadString(QStringLiteral("Serial"), QStringLiteral("Port"), QString());
        if (!port.isEmpty())
            text += QStringLiteral("\n\nPulpit jest ustawiony dla płytki na porcie %1: podłącz "
                                   "ją i wybierz Połączenie > Połącz > Port szeregowy.")
                        .arg(port);
    }
    ShowMessage(text);
}
