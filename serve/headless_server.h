// SPDX-License-Identifier: GPL-3.0-or-later
// The board server without a window: the serial port of configport.ini, the XMPP account of
// Konfiguracja.ini, and the server core between them.
#pragma once

#include "device/serial_link.h"
#include "device/serial_reopen.h"
#include "history/history_recorder.h"
#include "serve/serve_settings.h"
#include "server/audit_log.h"
#include "server/board_server.h"
#include "server/xmpp_session.h"

#include <QObject>
#include <QString>
#include <memory>

class ComPort;
class XMPP;

class HeadlessServer : public QObject, public SerialLink
{
    Q_OBJECT
public:
    explicit HeadlessServer(ServeSettings settings, QObject* parent = nullptr);
    ~HeadlessServer() override;

    // Opens the port and connects; problems are reported as log lines.
    void Start();
    // Presence unavailable, stream closed, port closed; then finished(0).
    void Stop();
    // The access list read again from Konfiguracja.ini.
    void ReloadAccess();

    // SerialLink: there is no one to show a box to, and no poll timer. A stop asked for from
    // outside gives the exchange under way up.
    void ShowSerialPortError(const QString& text) override;
    bool CanAbandon() const override { return true; }
    bool ExchangeAbandoned() const override;

    // Asked from inside a board exchange too, so it must not wait for the event loop.
    bool (*StopAsked)() = nullptr;

signals:
    void finished(int exitCode);

private:
    void SerialAfterOpen();
    QString Resource() const;
    void LoggedIn();
    void LoginRefused();
    void AttemptRefused(XmppSession::Refusal why, const QString& detail);
    void Presence(const TPL& e);
    CertificateVerdict DecideCertificate(const UntrustedCertificate& c);
    void Finish(int exitCode);

    ServeSettings m_settings;
    std::unique_ptr<XMPP> m_client;
    // Declared after the client it drives, so that it goes first.
    XmppSession m_session;
    ComPort* m_serial;
    AuditLog m_audit;
    std::unique_ptr<BoardServer> m_core;
    QString m_channelText = QStringLiteral("C000");
    bool m_stopping = false;
    // Why the last connection was lost, for the line that announces the next attempt.
    QString m_lostWhy;
    // The certificate last logged, with the one trusted then: said once per change.
    QString m_certificateLogged;
    SerialReopen m_reopen;
    // The frames of the board it serves, as the window records them.
    HistoryRecorder m_history;
};
