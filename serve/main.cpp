// SPDX-License-Identifier: GPL-3.0-or-later
// kivotec-serve: serves the board of the working folder to its XMPP contacts until stopped.
#include "history/export_command.h"
#include "platform/file_replace.h"
#include "platform/program_version.h"
#include "platform/working_folder.h"
#include "serve/headless_server.h"
#include "serve/serve_log.h"
#include "serve/serve_settings.h"
#include "serve/stop_signals.h"

#include <QCoreApplication>
#include <QDir>
#include <cstdio>

namespace {

const char* const kUsage = R"(Użycie: kivotec-serve [OPCJA]...
Udostępnia płytkę z portu szeregowego kontaktom XMPP, bez okna, aż do zatrzymania.
Ustawienia z folderu roboczego: Konfiguracja.ini (konto XMPP, [Access]) i configport.ini.

      --home FOLDER   folder roboczy (domyślnie $KIVOTEC_HOME albo ~/.local/share/kivotec)
      --check         sprawdza ustawienia: jedna linia na każdy błąd, kod wyjścia 2 przy błędach
      --help          pokazuje tę pomoc i kończy
      --version       pokazuje wersję i kończy

SIGTERM i SIGINT zatrzymują serwer (kod 0), SIGHUP wczytuje ponownie listę dostępu.
)";

int Usage(const QString& text)
{
    std::fprintf(stderr, "kivotec-serve: %s\nWięcej: kivotec-serve --help\n", qPrintable(text));
    return 2;
}

}

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("kivotec-serve"));
    QCoreApplication::setApplicationVersion(ProgramVersion());

    QString home;
    bool check = false;
    const QStringList args = QCoreApplication::arguments().mid(1);
    // The export reads the history of the working folder and serves nothing.
    if (const std::optional<int> exported = RunExportCsvCommand(argc, argv))
        return *exported;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        if (a == QStringLiteral("--help")) {
            std::fputs(kUsage, stdout);
            std::printf("\nEksport historii pomiarów (history.sqlite w folderze roboczym):\n%s",
                qPrintable(ExportCsvUsage()));
            return 0;
        }
        if (a == QStringLiteral("--version")) {
            std::fputs(
                VersionText(QStringLiteral("kivotec-serve")).toLocal8Bit().constData(), stdout);
            return 0;
        }
        if (a == QStringLiteral("--check")) {
            check = true;
        } else if (a == QStringLiteral("--home")) {
            if (i + 1 >= args.size())
                return Usage(QStringLiteral("opcja --home wymaga folderu"));
            home = args[++i];
        } else if (a.startsWith(QStringLiteral("--home="))) {
            home = a.mid(7);
        } else {
            return Usage(QStringLiteral("nieznana opcja: ") + a);
        }
    }
    home = ChooseWorkingFolder(home);
    // The settings files are named relative to the working folder, as in the window.
    if (!QDir::setCurrent(home)) {
        std::fprintf(stderr, "error: folder roboczy %s nie istnieje lub jest niedostępny\n",
            qPrintable(home));
        return 2;
    }

    QStringList problems;
    ServeSettings settings = ReadServeSettings(problems);
    if (check) {
        for (const QString& p : problems)
            std::fprintf(stdout, "%s\n", qPrintable(p));
        return problems.isEmpty() ? 0 : 2;
    }
    InstallQtMessageLog();
    for (const QString& name : RemoveStaleTemporaryFiles(QDir::currentPath())) {
        LogLine(LogLevel::Info,
            QStringLiteral("usunięto %1, pozostałość przerwanego zapisu ustawień").arg(name));
    }
    for (const QString& p : problems)
        LogLine(LogLevel::Warning, p);
    if (settings.UserName.isEmpty() || settings.Server.isEmpty() || settings.Password.isEmpty()) {
        LogLine(
            LogLevel::Error, QStringLiteral("konto XMPP niepełne; zobacz kivotec-serve --check"));
        return 2;
    }

    settings.SessionTimes = qEnvironmentVariable("KIVOTEC_XMPP_TIMES");
    HeadlessServer server(std::move(settings));
    StopSignals stopSignals;
    if (!stopSignals.Install()) {
        LogLine(LogLevel::Error, QStringLiteral("nie można przygotować obsługi sygnałów"));
        return 1;
    }
    QObject::connect(
        &stopSignals, &StopSignals::reloadRequested, &server, &HeadlessServer::ReloadAccess);
    QObject::connect(&stopSignals, &StopSignals::stopRequested, &server, &HeadlessServer::Stop);
    // A board exchange that waits while a stop is asked for gives up at once.
    server.StopAsked = &StopSignals::StopRequested;

    QObject::connect(&server, &HeadlessServer::finished, &app, &QCoreApplication::exit);
    LogLine(LogLevel::Info,
        QStringLiteral("kivotec-serve %1, folder %2").arg(ProgramVersion(), QDir::currentPath()));
    server.Start();
    return app.exec();
}
