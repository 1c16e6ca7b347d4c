// SPDX-License-Identifier: GPL-3.0-or-later
// The desktop's notification service for the tests: org.freedesktop.Notifications on the session
// bus it is started on, telling every Notify call as a JSON line on standard output after
// {"event": "ready"}: {"event": "notify", "app", "replaces", "icon", "summary", "body", "actions",
// "urgency", "urgencyType" (the Qt type it came as), "entry", "timeout"}. Ends with its standard
// input.
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusError>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSocketNotifier>
#include <QVariantMap>
#include <cstdio>
#include <unistd.h>

namespace {

void Tell(const QJsonObject& event)
{
    std::fputs(QJsonDocument(event).toJson(QJsonDocument::Compact).constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

}

class Notifications : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public slots:
    uint Notify(const QString& app, uint replaces, const QString& icon, const QString& summary,
        const QString& body, const QStringList& actions, const QVariantMap& hints, int timeout)
    {
        Tell({ { "event", "notify" }, { "app", app }, { "replaces", int(replaces) },
            { "icon", icon }, { "summary", summary }, { "body", body },
            { "actions", QJsonArray::fromStringList(actions) },
            { "urgency", hints.contains("urgency") ? hints.value("urgency").toInt() : -1 },
            // The freedesktop notifications' urgency is a byte ("y"): a service may drop any other.
            { "urgencyType", QString::fromLatin1(hints.value("urgency").typeName()) },
            { "entry", hints.value("desktop-entry").toString() }, { "timeout", timeout } });
        return ++m_last;
    }
    QStringList GetCapabilities() { return { QStringLiteral("body") }; }
    void CloseNotification(uint) { }
    QString GetServerInformation(QString& vendor, QString& version, QString& specVersion)
    {
        vendor = QStringLiteral("Kivotec tests");
        version = QStringLiteral("1");
        specVersion = QStringLiteral("1.2");
        return QStringLiteral("notification_recorder");
    }

private:
    uint m_last = 0;
};

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QDBusConnection bus = QDBusConnection::sessionBus();
    Notifications service;
    if (!bus.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &service,
            QDBusConnection::ExportAllSlots)
        || !bus.registerService(QStringLiteral("org.freedesktop.Notifications"))) {
        std::fprintf(stderr, "notification_recorder: %s\n", qPrintable(bus.lastError().message()));
        return 1;
    }
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&app] {
        char buffer[256];
        if (::read(STDIN_FILENO, buffer, sizeof buffer) <= 0)
            app.quit();
    });
    Tell({ { "event", "ready" } });
    return app.exec();
}

#include "notification_recorder.moc"
