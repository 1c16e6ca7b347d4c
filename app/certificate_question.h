// The question asked when the XMPP server's certificate is not vouched for by the system.
#pragma once

#include <QString>

// server: the name the certificate was checked against; problems: the names of
// TlsOutcome::Problems separated by blanks; reason: the TLS library's own text, used for a
// problem that has no sentence of its own.
QString CertificateQuestion(const QString& server, const QString& problems, const QString& reason,
    const QString& fingerprint);
