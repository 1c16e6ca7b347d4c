// SPDX-License-Identifier: GPL-3.0-or-later
// A PC in server mode for the client-mode tests: the real main window, offscreen, that opens the
// serial port named in FOLDER's configport.ini, clicks "Włącz serwer" and serves its board to the
// contacts on its roster. Prints "ready <full JID>" once it serves bob@localhost.
// Usage: serve_board FOLDER   (FOLDER also holds its Konfiguracja.ini: alice and the server)
#include "platform/com_port.h"
#include "platform/widgets/message_box.h"
#include "platform/widgets/tpanel.h"
#include "tests/support/app_fixture.h"

#include <QApplication>
#include <QDir>
#include <QTimer>
#include <cstdio>

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    if (argc != 2 || !QDir::setCurrent(QString::fromLocal8Bit(argv[1]))) {
        std::fprintf(stderr, "usage: serve_board FOLDER\n");
        return 2;
    }
    // Subscription requests are approved; any other box is told on standard error.
    MessageBoxRecorder boxes;
    for (int i = 0; i < 8; ++i)
        boxes.Answer(MbAnswer::Yes);
    App app;
    TForm1& f = *app.form;
    app.client.Password = QStringLiteral("alice-secret");
    f.SerialMode->trigger();
    if (!f.Serial->Connected()) {
        std::fprintf(stderr, "serve_board: the serial port did not open\n");
        return 1;
    }
    emit f.PlServer->Click();

    bool ready = false;
    qsizetype told = 0;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        for (; told < boxes.Records().size(); ++told)
            std::fprintf(stderr, "serve_board: box: %s\n", qPrintable(boxes.Records()[told].text));
        if (!ready && app.client.Authenticated
            && app.client.InRoster(QStringLiteral("bob@localhost"))) {
            ready = true;
            std::printf("ready %s\n", qPrintable(app.client.Jid));
            std::fflush(stdout);
        }
    });
    watch.start(20);
    return application.exec();
}
