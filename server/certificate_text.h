// SPDX-License-Identifier: GPL-3.0-or-later
// What is said of a server certificate the system does not vouch for: the question to a person,
// the status bar's hint while nobody is asked, and kivotec-serve's log line.
#pragma once

#include <QString>

struct UntrustedCertificate;

// server: the name the certificate was checked against; problems: the names of
// TlsOutcome::Problems separated by blanks; reason: the TLS library's own text, used for a
// problem that has no sentence of its own; trusted: the fingerprint trusted so far, if any.
QString CertificateQuestion(const QString& server, const QString& problems, const QString& reason,
    const QString& fingerprint, const QString& trusted = QString());
QString CertificateQuestion(const UntrustedCertificate& certificate);
// While the window keeps trying without asking: both fingerprints, and that a click asks.
QString CertificateHint(const UntrustedCertificate& certificate);
// Both fingerprints and the trusted_cert line that would let the service in.
QString CertificateLogLine(const UntrustedCertificate& certificate);
