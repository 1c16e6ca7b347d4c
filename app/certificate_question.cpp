// The certificate question: one Polish sentence per problem, the fingerprint, the question.
#include "app/certificate_question.h"

#include <QStringList>

QString CertificateQuestion(const QString& server, const QString& problems, const QString& reason,
    const QString& fingerprint)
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
    return QStringLiteral("Serwer XMPP ") + server
        + QStringLiteral(" przedstawił certyfikat, którego system nie potwierdza.\n")
        + sentences.join(QLatin1Char('\n')) + QStringLiteral("\n\nOdcisk SHA-256 certyfikatu:\n")
        + fingerprint
        + QStringLiteral("\n\nCzy ufać temu certyfikatowi i połączyć się z serwerem?");
}
