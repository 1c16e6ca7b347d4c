// SPDX-License-Identifier: GPL-3.0-or-later
// Reading the window's command line.
#include "app/command_line.h"

#include "history/export_command.h"

namespace {

// QGuiApplication's and QApplication's options (with one dash or two) and whether each takes a
// value, which Qt reads from the next argument only; they are Qt's to read, so they only have
// to be stepped over here.
struct QtOption
{
    const char* name;
    bool takesValue;
};
constexpr QtOption kQtOptions[] = {
    { "platform", true },
    { "platformpluginpath", true },
    { "platformtheme", true },
    { "plugin", true },
    { "qwindowgeometry", true },
    { "qwindowicon", true },
    { "qwindowtitle", true },
    { "qwindowscreen", true },
    { "display", true },
    { "geometry", true },
    { "name", true },
    { "session", true },
    { "style", true },
    { "stylesheet", true },
    { "reverse", false },
    { "widgetcount", false },
    { "nograb", false },
    { "dograb", false },
    { "sync", false },
};

const QtOption* FindQtOption(const QString& name)
{
    for (const QtOption& option : kQtOptions) {
        if (name == QLatin1String(option.name))
            return &option;
    }
    return nullptr;
}

WindowCommandLine Failed(const QString& error)
{
    WindowCommandLine line;
    line.action = WindowCommandLine::Action::Error;
    line.error = error;
    return line;
}

}

WindowCommandLine ParseWindowCommandLine(const QStringList& args)
{
    WindowCommandLine line;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        if (a == QStringLiteral("--"))
            // The window takes no file or other operand.
            return i + 1 < args.size() ? Failed(QStringLiteral("zbędny argument: ") + args[i + 1])
                                       : line;
        if (a == QStringLiteral("--help")) {
            line.action = WindowCommandLine::Action::Help;
            return line;
        }
        if (a == QStringLiteral("--version")) {
            line.action = WindowCommandLine::Action::Version;
            return line;
        }
        if (a == QStringLiteral("--home")) {
            if (i + 1 >= args.size() || args[i + 1].isEmpty())
                return Failed(QStringLiteral("opcja --home wymaga folderu"));
            line.home = args[++i];
            continue;
        }
        if (a.startsWith(QStringLiteral("--home="))) {
            line.home = a.mid(7);
            if (line.home.isEmpty())
                return Failed(QStringLiteral("opcja --home wymaga folderu"));
            continue;
        }
        if (!a.startsWith(QLatin1Char('-')) || a == QStringLiteral("-"))
            return Failed(QStringLiteral("zbędny argument: ") + a);
        const QtOption* qt = FindQtOption(a.mid(a.startsWith(QStringLiteral("--")) ? 2 : 1));
        if (!qt)
            return Failed(QStringLiteral("nieznana opcja: ") + a);
        if (qt->takesValue) {
            if (i + 1 >= args.size())
                return Failed(QStringLiteral("opcja %1 wymaga wartości").arg(a));
            ++i;
        }
    }
    return line;
}

QString WindowUsage()
{
    return QStringLiteral(
               "Użycie: kivotec [OPCJA]...\n"
               "Pokazuje stan płytek sterujących i steruje nimi: przez port szeregowy (kabel albo "
               "radio\n"
               "HC-12) lub zdalnie przez XMPP. Pliki ustawień (Konfiguracja.ini, Cards.ini, "
               "Panels.ini,\n"
               "configport.ini) są w folderze roboczym.\n"
               "\n"
               "      --home FOLDER   folder roboczy (domyślnie $KIVOTEC_HOME albo\n"
               "                      ~/.local/share/kivotec); tworzony, gdy go nie ma\n"
               "      --help          pokazuje tę pomoc i kończy\n"
               "      --version       pokazuje wersję i kończy\n"
               "\n"
               "Przyjmuje też opcje Qt, np. -platform offscreen albo -style NAZWA.\n"
               "\n"
               "Kod wyjścia: 0 po zamknięciu okna, 1 gdy folderu roboczego nie można utworzyć ani\n"
               "otworzyć, 2 przy błędnej opcji.\n")
        + QStringLiteral("\nEksport historii pomiarów (history.sqlite w folderze roboczym), bez "
                         "okna:\n")
        + ExportCsvUsage();
}
