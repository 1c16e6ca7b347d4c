// SPDX-License-Identifier: GPL-3.0-or-later
// The certificate's problems in Polish, one sentence each, and the texts built of them.
#include "server/certificate_text.h"

#include "server/xmpp_session.h"

#include <QStringList>

namespace {

QStringList Sentences(const QString& server, const QString& problems, const QString& reason)
{
    QStringList sentences;
    bool other = false;
    for (const QString& p : problems.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        if (p == QLatin1String("self-signed"))
            sentences << QStringLiteral("Certyfikat jest samopodpisany: wystawił go sam serwer, a "
                                        "nie urząd certyfikacji znany systemowi.");
        else if (p == QLatin1String("unknown-issuer"))
            sentences << QStringLiteral(
                "Certyfikat wystawił urząd certyfikacji, którego system nie zna.");
        else if (p == QLatin1String("expired"))
            sentences << QStringLiteral("Certyfikat utracił ważność.");
        else if (p == QLatin1String("not-yet-valid"))
            sentences << QStringLiteral("Certyfikat nie jest jeszcze ważny.");
        else if (p == QLatin1String("host-mismatch"))
            sentences << QStringLiteral("Certyfikat wystawiono dla innej nazwy niż ") + server
                    + QLatin1Char('.');
        else
            other = true;
    }
    if (other || sentences.isEmpty())
        sentences << QStringLiteral("Inny problem z certyfikatem: ") + reason;
    return sentences;
}

QString TrustedOrNone(const QString& trusted)
{
    return trusted.isEmpty() ? QStringLiteral("brak") : trusted;
}

}

QString CertificateQuestion(const QString& server, const QString& problems, const QString& reason,
    const QString& fingerprint, const QString& trusted)
{
    QString text = QStringLiteral("Serwer XMPP ") + server
        + QStringLiteral(" przedstawił certyfikat, którego system nie potwierdza.\n")
        + Sentences(server, problems, reason).join(QLatin1Char('\n'))
        + QStringLiteral("\n\nOdcisk SHA-256 certyfikatu:\n") + fingerprint;
    if (!trusted.isEmpty())
        text += QStringLiteral("\n\nDotąd zaufany odcisk SHA-256:\n") + trusted;
    return text + QStringLiteral("\n\nCzy ufać temu certyfikatowi i połączyć się z serwerem?");
}

QString CertificateQuestion(const UntrustedCertificate& c)
{
    return CertificateQuestion(c.Server, c.Problems, c.Reason, c.Fingerprint, c.Trusted);
}

QString CertificateHint(const UntrustedCertificate& c)
{
    return QStringLiteral("Serwer XMPP ") + c.Server
        + QStringLiteral(" przedstawił certyfikat, którego system nie potwierdza i który nie jest "
                         "zaufany.\n")
        + Sentences(c.Server, c.Problems, c.Reason).join(QLatin1Char('\n'))
        + QStringLiteral("\nZaufany odcisk SHA-256: ") + TrustedOrNone(c.Trusted)
        + QStringLiteral("\nPrzedstawiony odcisk SHA-256: ") + c.Fingerprint
        + QStringLiteral("\nPróby łączenia trwają. Kliknij, aby zdecydować, czy ufać nowemu "
                         "certyfikatowi.");
}

QString CertificateLogLine(const UntrustedCertificate& c)
{
    const QString line = QStringLiteral("trusted_cert=") + c.Fingerprint;
    const QString what = c.Trusted.isEmpty()
        ? QStringLiteral("dopisz w sekcji [XMPP] pliku Konfiguracja.ini wiersz ") + line
        : QStringLiteral("zmień w sekcji [XMPP] pliku Konfiguracja.ini wiersz trusted_cert=")
            + c.Trusted + QStringLiteral(" na ") + line;
    QStringList sentences = Sentences(c.Server, c.Problems, c.Reason);
    for (QString& s : sentences) {
        if (s.endsWith(QLatin1Char('.')))
            s.chop(1);
        s[0] = s[0].toLower();
    }
    return QStringLiteral("certyfikat serwera XMPP ") + c.Server
        + QStringLiteral(" nie jest potwierdzony przez system ani zaufany (")
        + sentences.join(QStringLiteral("; ")) + QStringLiteral("); zaufany odcisk SHA-256: ")
        + TrustedOrNone(c.Trusted) + QStringLiteral(", przedstawiony: ") + c.Fingerprint
        + QStringLiteral("; jeśli to ten serwer, ") + what
        + QStringLiteral(" (kolejne próby łączenia trwają)");
}
