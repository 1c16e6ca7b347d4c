// The XMPP link's TCP client: host and port as the main window sets them.
#pragma once

#include <QObject>
#include <QString>

class ClientSocket : public QObject
{
    Q_OBJECT
public:
    explicit ClientSocket(QObject* parent = nullptr);

    QString Host() const { return m_host; }
    void SetHost(const QString& host) { m_host = host; }
    quint16 Port() const { return m_port; }
    void SetPort(quint16 port) { m_port = port; }

private:
    QString m_host;
    quint16 m_port = 5222;
};
