// SPDX-License-Identifier: GPL-3.0-or-later
// The test's own session bus and the recording notification service.
#include "tests/support/session_bus.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QJsonDocument>
#include <QTest>

namespace {

// No service directory: a name nobody owns stays unowned, whatever the machine has installed.
const QByteArray kConfig
    = "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-BUS Bus Configuration 1.0//EN\" "
      "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
      "<busconfig><type>session</type><listen>unix:dir=@DIR@</listen><auth>EXTERNAL</auth>"
      "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
      "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n";

}

PrivateSessionBus::~PrivateSessionBus()
{
    if (m_daemon.state() != QProcess::NotRunning) {
        m_daemon.terminate();
        if (!m_daemon.waitForFinished(kBusWait))
            m_daemon.kill();
        m_daemon.waitForFinished(kBusWait);
    }
}

bool PrivateSessionBus::Start()
{
    if (!m_dir.isValid())
        return false;
    QFile config(m_dir.filePath(QStringLiteral("session.conf")));
    if (!config.open(QIODevice::WriteOnly))
        return false;
    config.write(QByteArray(kConfig).replace("@DIR@", m_dir.path().toUtf8()));
    config.close();
    // It says that it cannot raise its file limit, which a test's bus does not need.
    m_daemon.setStandardErrorFile(QProcess::nullDevice());
    m_daemon.start(QStringLiteral("dbus-daemon"),
        { QStringLiteral("--config-file=") + config.fileName(), QStringLiteral("--nofork"),
            QStringLiteral("--print-address") });
    QDeadlineTimer deadline(kBusWait);
    while (!m_daemon.canReadLine() && m_daemon.state() != QProcess::NotRunning
        && !deadline.hasExpired())
        m_daemon.waitForReadyRead(100);
    m_address = QString::fromLocal8Bit(m_daemon.readLine()).trimmed();
    if (m_address.isEmpty())
        return false;
    qputenv("DBUS_SESSION_BUS_ADDRESS", m_address.toLocal8Bit());
    return true;
}

NotificationRecorder::~NotificationRecorder()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(5000))
            m_process.kill();
        m_process.waitForFinished(5000);
    }
}

bool NotificationRecorder::Start()
{
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QObject::connect(&m_process, &QProcess::readyReadStandardOutput, [this] { Read(); });
    m_process.start(QStringLiteral(KIVOTEC_NOTIFICATION_RECORDER));
    return QTest::qWaitFor(
               [this] { return m_ready || m_process.state() == QProcess::NotRunning; }, kBusWait)
        && m_ready;
}

void NotificationRecorder::Read()
{
    while (m_process.canReadLine()) {
        const QJsonObject e = QJsonDocument::fromJson(m_process.readLine()).object();
        if (e[u"event"].toString() == QLatin1String("ready"))
            m_ready = true;
        else
            m_notices.append(e);
    }
}

QList<QJsonObject> NotificationRecorder::Notices() { return m_notices; }

QStringList NotificationRecorder::Summaries()
{
    QStringList summaries;
    for (const QJsonObject& n : m_notices)
        summaries << n[u"summary"].toString();
    return summaries;
}

bool NotificationRecorder::WaitForCount(int count, int timeoutMs)
{
    return QTest::qWaitFor([&] { return m_notices.size() >= count; }, timeoutMs)
        && m_notices.size() >= count;
}
