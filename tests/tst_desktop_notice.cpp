// SPDX-License-Identifier: GPL-3.0-or-later
// Desktop notices on a session bus of the test's own: what the notification service is told, and
// that a desktop without the service, or without a bus at all, hears nothing and prints nothing.
#include "platform/widgets/desktop_notice.h"
#include "tests/support/session_bus.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QJsonArray>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

QStringList g_printed;

void Keep(QtMsgType, const QMessageLogContext&, const QString& text) { g_printed << text; }

// Every message the bus had for us before its answer to this has been read by then.
bool BusRoundTrip()
{
    QDBusPendingCallWatcher watcher(
        QDBusConnection::sessionBus().asyncCall(QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetId"))));
    return QTest::qWaitFor([&watcher] { return watcher.isFinished(); }, kBusWait)
        && !watcher.isError();
}

}

class TestDesktopNotice : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void noServiceSaysNothing();
    void whatTheServiceIsTold_data();
    void whatTheServiceIsTold();
    void noBusAtAll();

private:
    PrivateSessionBus m_bus;
    NotificationRecorder m_recorder;
};

void TestDesktopNotice::initTestCase() { QVERIFY(m_bus.Start()); }

// The service's answer to a bus that does not have it is read and dropped; the next notice, once
// the service is there, is the first it hears.
void TestDesktopNotice::noServiceSaysNothing()
{
    g_printed.clear();
    const QtMessageHandler before = qInstallMessageHandler(Keep);
    QVERIFY(ShowDesktopNotice(QStringLiteral("przed"), QString(), NoticeUrgency::Normal));
    const bool roundTrip = BusRoundTrip();
    qInstallMessageHandler(before);
    QVERIFY(roundTrip);
    QCOMPARE(g_printed, QStringList());

    QVERIFY(m_recorder.Start());
    QVERIFY(ShowDesktopNotice(QStringLiteral("po"), QString(), NoticeUrgency::Normal));
    QVERIFY(m_recorder.WaitForCount(1));
    QCOMPARE(m_recorder.Summaries(), QStringList({ QStringLiteral("po") }));
}

void TestDesktopNotice::whatTheServiceIsTold_data()
{
    QTest::addColumn<QString>("summary");
    QTest::addColumn<QString>("body");
    QTest::addColumn<NoticeUrgency>("urgency");
    QTest::addColumn<int>("level");
    // The service's urgency levels are bytes 0, 1 and 2 (Desktop Notifications 1.2, "Urgency
    // Levels").
    QTest::newRow("alarm") << QStringLiteral("Alarm: kocioł@localhost")
                           << QStringLiteral("Kocioł 92.5 °C") << NoticeUrgency::Critical << 2;
    QTest::newRow("over") << QStringLiteral("Koniec alarmu: kocioł@localhost")
                          << QStringLiteral("Kocioł 85 °C; wł.: Pompa") << NoticeUrgency::Normal
                          << 1;
    QTest::newRow("low, markup as text")
        << QStringLiteral("<b>a & b</b>") << QString() << NoticeUrgency::Low << 0;
}

void TestDesktopNotice::whatTheServiceIsTold()
{
    QFETCH(QString, summary);
    QFETCH(QString, body);
    QFETCH(NoticeUrgency, urgency);
    QFETCH(int, level);
    const int before = int(m_recorder.Notices().size());
    QVERIFY(ShowDesktopNotice(summary, body, urgency));
    QVERIFY(m_recorder.WaitForCount(before + 1));
    const QJsonObject n = m_recorder.Notices().last();
    QCOMPARE(n[u"app"].toString(), QStringLiteral("Kivotec"));
    QCOMPARE(n[u"icon"].toString(), QStringLiteral("kivotec"));
    QCOMPARE(n[u"entry"].toString(), QStringLiteral("kivotec"));
    QCOMPARE(n[u"replaces"].toInt(), 0);
    QCOMPARE(n[u"summary"].toString(), summary);
    QCOMPARE(n[u"body"].toString(), body);
    QCOMPARE(n[u"actions"].toArray(), QJsonArray());
    QCOMPARE(n[u"urgency"].toInt(), level);
    QCOMPARE(n[u"urgencyType"].toString(), QStringLiteral("uchar"));
    QCOMPARE(n[u"timeout"].toInt(), -1);
}

// A process whose environment names a bus that is not there, and no runtime folder holding one.
void TestDesktopNotice::noBusAtAll()
{
    QTemporaryDir runtime;
    QVERIFY(runtime.isValid());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
        QStringLiteral("unix:path=") + runtime.filePath(QStringLiteral("nobody")));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    env.remove(QStringLiteral("DISPLAY"));
    QProcess send;
    send.setProcessEnvironment(env);
    send.start(QStringLiteral(KIVOTEC_NOTICE_SEND));
    QVERIFY(send.waitForFinished(kBusWait));
    QCOMPARE(send.exitStatus(), QProcess::NormalExit);
    QCOMPARE(send.exitCode(), 1);
    QCOMPARE(send.readAllStandardError(), QByteArray());
    QCOMPARE(send.readAllStandardOutput(), QByteArray());
}

QTEST_GUILESS_MAIN(TestDesktopNotice)
#include "tst_desktop_notice.moc"
