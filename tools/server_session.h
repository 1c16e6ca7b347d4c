// The real main window in server mode against a Prosody of its own (notls) and a frozen
// board-sim, nobody asking: what bench_server_idle measures and shot_server takes pictures of.
#pragma once

#include "app/tform1.h"
#include "dashboard/card.h"
#include "dialogs/tform2.h"
#include "dialogs/tform3.h"
#include "dialogs/tform4.h"
#include "dialogs/tfrxmpplogin.h"
#include "roster/tfrroster.h"
#include "tools/bench_support.h"
#include "xmpp/xmpp.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <functional>
#include <memory>

#ifndef KIVOTEC_SOURCE_DIR
#error "KIVOTEC_SOURCE_DIR must name the source tree"
#endif

class ServerSession
{
public:
    // xmppPort empty: a free one.
    explicit ServerSession(const QString& xmppPort = QString())
        : m_scripts(QStringLiteral(KIVOTEC_SOURCE_DIR "/scripts"))
    {
        const QString tools = QCoreApplication::applicationDirPath();
        QDir(m_dir.path()).mkdir(QStringLiteral("xmpp"));
        QDir::setCurrent(m_dir.path());

        m_sim.start(tools + QStringLiteral("/board-sim/board-sim"),
            { QStringLiteral("--frozen"), QStringLiteral("--exit-with-parent") });
        const QString port = m_sim.waitForStarted() ? bench::ReadLine(m_sim, "/") : QString();
        if (port.isEmpty()) {
            m_error = "board-sim did not start";
            return;
        }
        QStringList args = { QStringLiteral("start"), m_dir.path() + QStringLiteral("/xmpp"),
            QStringLiteral("notls") };
        if (!xmppPort.isEmpty())
            args << xmppPort;
        m_server.start(m_scripts + QStringLiteral("/xmpp-server.sh"), args);
        const QString listening = bench::ReadLine(m_server, "port=");
        if (listening.isEmpty()) {
            m_error = "the XMPP server did not start";
            return;
        }
        m_serverStarted = true;

        QProcess demo;
        demo.start(m_scripts + QStringLiteral("/make-demo-folder.sh"),
            { m_dir.path(), QLatin1Char('/') + port });
        demo.waitForFinished(30000);
        QFile config(QStringLiteral("Konfiguracja.ini"));
        if (!config.open(QIODevice::WriteOnly)
            || config.write("[XMPP]\r\nusername=alice\r\nserver=localhost\r\nport="
                   + listening.toLatin1() + "\r\nrequire_tls=0\r\n")
                < 0) {
            m_error = "cannot write Konfiguracja.ini";
            return;
        }
        config.close();

        form = std::make_unique<TForm1>(client, dashboard);
        m_login = std::make_unique<TFrXMPPLogin>(form.get());
        form->FrXMPPLogin = m_login.get();
        m_form2 = std::make_unique<TForm2>(form.get());
        form->Form2 = m_form2.get();
        m_form3 = std::make_unique<TForm3>(form.get());
        form->Form3 = m_form3.get();
        m_form4 = std::make_unique<TForm4>(dashboard.GbxList, form.get());
        form->Form4 = m_form4.get();
        // As the application has it: hidden, and told of every presence.
        m_roster
            = std::make_unique<TFrRoster>(client, form->PlRemoteJID, form->PlServer, form.get());
        form->FrRoster = m_roster.get();
        client.Password = QStringLiteral("alice-secret");
        form->show();

        form->SerialModeClick();
        form->PlServerClick();
        if (!bench::Wait([&] { return form->Timer2->isActive(); }, 30000))
            m_error = "server mode did not start";
    }

    ~ServerSession()
    {
        if (form && form->Timer2->isActive())
            form->MnDisconnectClick();
        m_roster.reset();
        m_form4.reset();
        m_form3.reset();
        m_form2.reset();
        m_login.reset();
        form.reset();
        if (m_serverStarted)
            QProcess::execute(m_scripts + QStringLiteral("/xmpp-server.sh"),
                { QStringLiteral("stop"), m_dir.path() + QStringLiteral("/xmpp") });
        m_sim.terminate();
        m_sim.waitForFinished();
    }

    // Empty once the window serves.
    const char* Error() const { return m_error; }

    XMPP client;
    Card dashboard;
    std::unique_ptr<TForm1> form;

private:
    QString m_scripts;
    QTemporaryDir m_dir;
    QProcess m_sim;
    QProcess m_server;
    bool m_serverStarted = false;
    const char* m_error = "";
    std::unique_ptr<TFrXMPPLogin> m_login;
    std::unique_ptr<TForm2> m_form2;
    std::unique_ptr<TForm3> m_form3;
    std::unique_ptr<TForm4> m_form4;
    std::unique_ptr<TFrRoster> m_roster;
};
