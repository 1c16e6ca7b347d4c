// SPDX-License-Identifier: GPL-3.0-or-later
// The remote journey on a real display for the README's pictures: PC A serves board-sim through a
// test Prosody with the demo dashboard, PC B adds A's account in the roster window (picture 1,
// A's server resource listed), chooses it and gets A's dashboard with it, which shows A's board
// (picture 2, the gauges' page); A meanwhile watches its board as it serves (picture 3).
// Usage: shot_remote OUTPUT-PREFIX (run in an empty working folder; scripts/screenshot-remote.sh)
#include "app/tform1.h"
#include "app/window_set.h"
#include "platform/client_socket.h"
#include "platform/widgets/message_box.h"
#include "platform/widgets/tpanel.h"
#include "roster/tfrroster.h"
#include "tools/bench_support.h"
#include "xmpp/xmpp.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <cstdio>

namespace {

bool Save(QWidget& w, const QString& name)
{
    const bool ok = w.screen()->grabWindow(w.winId()).save(name);
    std::printf("shot_remote: %s\n", qPrintable(name));
    return ok;
}

}

int main(int argc, char* argv[])
{
    qputenv("KIVOTEC_NO_KEYRING", "1");
    QApplication app(argc, argv);
    if (argc != 2)
        return bench::Fail("shot_remote", "usage: shot_remote OUTPUT-PREFIX");
    const QString prefix = QString::fromLocal8Bit(argv[1]);
    const QString scripts = QStringLiteral(KIVOTEC_SOURCE_DIR "/scripts/");

    QTemporaryDir serverDir;
    QByteArray port, fingerprint;
    if (!bench::StartXmppServer(
            scripts + QStringLiteral("xmpp-server.sh"), serverDir.path(), {}, port, fingerprint))
        return bench::Fail("shot_remote", "the XMPP server did not start");

    QProcess sim;
    sim.start(QCoreApplication::applicationDirPath() + QStringLiteral("/board-sim/board-sim"),
        { QStringLiteral("--frozen"), QStringLiteral("--exit-with-parent") });
    if (!sim.waitForStarted() || !sim.waitForReadyRead(10000))
        return bench::Fail("shot_remote", "board-sim did not start");
    const QByteArray tty = sim.readLine().trimmed();

    auto settings = [&](const char* user) { bench::WriteXmppSettings(user, port, fingerprint); };
    bench::Write(QStringLiteral("configport.ini"), "[Serial]\r\nPort=" + tty + "\r\n");
    // A's dashboard: the demo's pages for its port. B has none, and fetches it from A.
    QProcess::execute(scripts + QStringLiteral("make-demo-folder.sh"),
        { QDir::currentPath(), QString::fromLocal8Bit(tty) });
    SetMessageBoxHook([](const MessageBoxRecord& box) {
        return box.buttons == MbButtons::YesNoCancel ? MbAnswer::Yes : MbAnswer::Ok;
    });

    settings("alice");
    WindowSet windowsA;
    XMPP& clientA = windowsA.client;
    TForm1& a = *windowsA.form;
    clientA.Password = QStringLiteral("alice-secret");
    a.SerialMode->trigger();
    emit a.PlServer->Click();
    if (!QTest::qWaitFor([&] { return clientA.Authenticated; }, 60000))
        return bench::Fail("shot_remote", "A did not log in");
    const QString agent = clientA.Jid;
    a.move(0, 0);
    a.show();

    settings("bob");
    WindowSet windowsB;
    XMPP& clientB = windowsB.client;
    TForm1& b = *windowsB.form;
    TFrRoster& roster = *windowsB.roster;
    clientB.Password = QStringLiteral("bob-secret");
    b.move(740, 420);
    b.show();

    int result = 1;
    QTimer step;
    int phase = 0;
    QObject::connect(&step, &QTimer::timeout, [&] {
        if (phase == 0 && roster.isVisible()) {
            phase = 1;
            roster.EdJID->setText(QStringLiteral("alice@localhost"));
            roster.BtnAdd->click();
            // The field as a user leaves it for the picture.
            roster.EdJID->setText(QStringLiteral("alice@localhost"));
        } else if (phase == 1) {
            for (int r = 0; r < roster.LvRoster->rowCount(); ++r) {
                if (roster.Rows[size_t(r)].jid + QLatin1Char('/') + roster.Rows[size_t(r)].resource
                    != agent)
                    continue;
                phase = 2;
                roster.LvRoster->selectRow(r);
                QTest::qWait(300);
                Save(roster, prefix + QStringLiteral("roster.png"));
                roster.LvRosterDblClick();
                return;
            }
        } else if (phase == 2 && b.PlServer->Caption() == QStringLiteral("Odbiór danych...")) {
            phase = 3;
            b.PageControl2->setCurrentIndex(1);
            QTest::qWait(1500);
            result = Save(b, prefix + QStringLiteral("remote-dashboard.png"))
                    && Save(a, prefix + QStringLiteral("server-mode.png"))
                ? 0
                : 1;
            QApplication::quit();
        }
    });
    step.start(100);
    QTimer::singleShot(90000, [] { QApplication::quit(); });
    b.XMPPMode->trigger();
    app.exec();
    b.MnDisconnectClick();
    a.MnDisconnectClick();
    QTest::qWait(500);
    QProcess::execute(
        scripts + QStringLiteral("xmpp-server.sh"), { QStringLiteral("stop"), serverDir.path() });
    sim.terminate();
    sim.waitForFinished(5000);
    return result;
}
