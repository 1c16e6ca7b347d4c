// SPDX-License-Identifier: GPL-3.0-or-later
// Desktop notices over D-Bus.
#include "platform/widgets/desktop_notice.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QStringList>
#include <QVariantMap>

bool ShowDesktopNotice(const QString& summary, const QString& body, NoticeUrgency urgency)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;
    QDBusMessage call
        = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.Notifications"),
            QStringLiteral("/org/freedesktop/Notifications"),
            QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
    const QVariantMap hints { { QStringLiteral("urgency"), QVariant::fromValue(uchar(urgency)) },
        { QStringLiteral("desktop-entry"), QStringLiteral("kivotec") } };
    // No replaced notice, no actions, the service's own time-out.
    call << QStringLiteral("Kivotec") << uint(0) << QStringLiteral("kivotec") << summary << body
         << QStringList() << hints << int(-1);
    return bus.send(call);
}
