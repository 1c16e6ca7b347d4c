// SPDX-License-Identifier: GPL-3.0-or-later
// The real main window in server mode against a Prosody of its own (notls) and a frozen
// board-sim, nobody asking: what bench_server_idle measures and shot_server takes pictures of.
#pragma once

#include "app/tform1.h"
#include "app/window_set.h"
#include "tools/bench_support.h"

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

        // As the application has it: the roster window hidden, and told of every presence.
        m_windows = std::make_unique<WindowSet>();
        form = m_windows->form.get();
        m_windows->client.Password = QStringLiteral("alice-secret");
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
        form = nullptr;
        m_windows.reset();
        if (m_serverStarted)
            QProcess::execute(m_scripts + QStringLiteral("/xmpp-server.sh"),
                { QStringLiteral("stop"), m_dir.path() + QStringLiteral("/xmpp") });
        m_sim.terminate();
        m_sim.waitForFinished();
    }

    // Empty once the window serves.
    const char* Error() const { return m_error; }

    // Null until the window is made.
    TForm1* form = nullptr;

private:
    QString m_scripts;
    QTemporaryDir m_dir;
    QProcess m_sim;
    QProcess m_server;
    bool m_serverStarted = false;
    const char* m_error = "";
    std::unique_ptr<WindowSet> m_windows;
};
