// SPDX-License-Identifier: GPL-3.0-or-later
// kivotec-serve's audit trail under attack and on a bad disk: a flood of 10,000 refused
// subscriptions from five strangers leaves the output command's line in the kept files, as a few
// lines and summaries a minute that account for every refusal; a stranger's command is on record
// too; an audit file made read-only by a bind mount names each record it could not keep in the
// log, and the next line written says how many went missing.
#include "platform/base64.h"
#include "tests/support/serve_fixture.h"
#include "tests/support/skip_status.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTest>

using namespace xmpptest;

namespace {

constexpr int kFlood = 10000;
const QStringList kStrangers { "stranger0", "stranger1", "stranger2", "stranger3", "stranger4" };
// The line's time, then the rest.
const QRegularExpression kTimed(
    QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ (.*)$"));

QString Untimed(const QString& line) { return kTimed.match(line).captured(1); }

// Every kept file, oldest first.
const QStringList kKept { "audit.log.3", "audit.log.2", "audit.log.1", "audit.log" };

QStringList AllAuditLines(const ServeHome& board)
{
    QStringList lines;
    for (const QString& name : kKept) {
        QFile f(board.File(name));
        if (f.open(QIODevice::ReadOnly))
            lines << QString::fromUtf8(f.readAll()).split(u'\n', Qt::SkipEmptyParts);
    }
    return lines;
}

qint64 AuditBytes(const ServeHome& board)
{
    qint64 bytes = 0;
    for (const QString& name : kKept)
        bytes += QFileInfo(board.File(name)).size();
    return bytes;
}

// The refusals the lines account for: one a full line, a summary its count.
int Accounted(const QStringList& lines)
{
    static const QRegularExpression summary(QStringLiteral("^- refused-summary (\\d+) from "));
    int count = 0;
    for (const QString& line : lines) {
        const QString rest = Untimed(line);
        if (rest.startsWith(QStringLiteral("stranger")) && rest.contains(" refused "))
            ++count;
        else if (const QRegularExpressionMatch m = summary.match(rest); m.hasMatch())
            count += m.captured(1).toInt();
    }
    return count;
}

// A file bind-mounted over itself and remounted read-only: refused to everyone, root too.
class ReadOnlyFile
{
public:
    explicit ReadOnlyFile(const QString& path)
        : m_path(path)
    {
        m_mounted = QProcess::execute(
                        QStringLiteral("mount"), { QStringLiteral("--bind"), m_path, m_path })
            == 0;
        if (m_mounted
            && QProcess::execute(QStringLiteral("mount"),
                   { QStringLiteral("-o"), QStringLiteral("remount,bind,ro"), m_path })
                != 0) {
            Release();
        }
        m_readOnly = m_mounted;
    }
    ~ReadOnlyFile() { Release(); }
    bool ReadOnly() const { return m_readOnly; }
    void Release()
    {
        if (m_mounted)
            QProcess::execute(QStringLiteral("umount"), { m_path });
        m_mounted = false;
    }

private:
    QString m_path;
    bool m_mounted = false;
    bool m_readOnly = false;
};

}

class TestServeAudit : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase() { m_server.Stop(); }
    void floodKeepsTheOutputLine();
    void unwritableAuditIsNamedInTheLog();

private:
    Server m_server;
};

void TestServeAudit::initTestCase()
{
    QVERIFY2(m_server.Start(QStringLiteral(KIVOTEC_SOURCE_DIR "/scripts/xmpp-server.sh"),
                 QStringLiteral("tls")),
        qPrintable(m_server.error));
    for (const QString& user : kStrangers)
        QVERIFY(m_server.AddAccount(user));
}

void TestServeAudit::floodKeepsTheOutputLine()
{
    ServeHome board;
    QString error;
    QVERIFY2(
        board.Start(m_server, "bob@localhost=control\r\n", { QStringLiteral("--frozen") }, error),
        qPrintable(error));
    Contact bob;
    QVERIFY2(board.Join(bob, m_server, QStringLiteral("bob"), error), qPrintable(error));
    QStringList replies;
    QVERIFY(bob.Ask(board.jid, QStringLiteral("at+port3=1"), replies));
    QCOMPARE(replies.size(), 1);
    QCOMPARE(uint8_t(Base64Decode(replies[0])[2]), uint8_t(0x08));
    board.commands.NewCommands();

    // A stranger's command: no answer, nothing to the board, on record as the first refusal.
    Contact eve;
    QVERIFY(eve.Start(m_server.port, kStrangers[0]));
    QVERIFY(eve.Ask(board.jid, QStringLiteral("at+port5=1"), replies));
    QCOMPARE(replies, QStringList());
    QCOMPARE(board.commands.NewCommands(), QStringList());
    QCOMPARE(Untimed(board.AuditLines().last()),
        QStringLiteral("stranger0@localhost/phone refused at+port5=1"));
    QVERIFY2(board.serve.log.contains(QStringLiteral(
                 "warning: polecenie od stranger0@localhost/phone odrzucone: brak prawa dostępu")),
        qPrintable(board.serve.log));

    QProcess flood;
    flood.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    flood.start(QStringLiteral("/usr/bin/python3"),
        QStringList { QStringLiteral(KIVOTEC_SOURCE_DIR "/tests/fixtures/slixmpp_strangers.py"),
            QString::number(m_server.port), QStringLiteral("alice@localhost"),
            QString::number(kFlood) }
            + kStrangers);
    QByteArray said;
    const auto says = [&](const QByteArray& event) {
        return WaitUntil(
                   [&] {
                       said += flood.readAllStandardOutput();
                       return said.contains(event) || flood.state() == QProcess::NotRunning;
                   },
                   kWait * 8)
            && said.contains(event);
    };
    QVERIFY2(says("\"ready\""), said.constData());
    flood.write("go\n");
    // Each refusal is awaited before the next request: all of them have been taken.
    QVERIFY2(says("\"done\""), said.constData());
    const QJsonObject done
        = QJsonDocument::fromJson(said.mid(said.lastIndexOf("{\"event\": \"done\""))).object();
    QCOMPARE(done[u"refused"].toInt(), kFlood);

    // Counted refusals are summed up when their minute is over, by the server's own clock.
    QVERIFY2(WaitUntil([&] { return Accounted(AllAuditLines(board)) == kFlood + 1; }, 150000),
        qPrintable(AllAuditLines(board).join(u'\n')));
    const QStringList lines = AllAuditLines(board);
    QVERIFY2(Untimed(lines[0]) == QStringLiteral("bob@localhost/phone done at+port3=1"),
        qPrintable(lines.join(u'\n')));
    // Five lines a minute in full, the rest in one summary a minute.
    QVERIFY2(AuditBytes(board) < 10000, qPrintable(lines.join(u'\n')));
    static const QRegularExpression summary(QStringLiteral(
        "^- refused-summary \\d+ from 5 JIDs: stranger\\d@localhost, stranger\\d@localhost, "
        "stranger\\d@localhost, \\.\\.\\.$"));
    int summaries = 0;
    for (const QString& line : lines)
        summaries += summary.match(Untimed(line)).hasMatch();
    QVERIFY2(summaries >= 1, qPrintable(lines.join(u'\n')));
    // The audit file is read here at once; the log comes through the process's error output,
    // which may follow a moment later.
    const auto warnings = [&] {
        return int(board.serve.log.count(QStringLiteral(
            "warning: prośby i polecenia spoza listy dostępu odrzucone bez osobnych wierszy: ")));
    };
    WaitUntil([&] { return warnings() >= summaries; });
    QCOMPARE(warnings(), summaries);
    flood.write("quit\n");
    flood.waitForFinished(kWait);
}

void TestServeAudit::unwritableAuditIsNamedInTheLog()
{
    ServeHome board;
    QString error;
    QVERIFY2(
        board.Start(m_server, "bob@localhost=control\r\n", { QStringLiteral("--frozen") }, error),
        qPrintable(error));
    Contact bob;
    QVERIFY2(board.Join(bob, m_server, QStringLiteral("bob"), error), qPrintable(error));
    QStringList replies;
    QVERIFY(bob.Ask(board.jid, QStringLiteral("at+port3=1"), replies));
    const QString audit = QDir(board.home.path()).absoluteFilePath(QStringLiteral("audit.log"));
    ReadOnlyFile readOnly(audit);
    if (!readOnly.ReadOnly())
        KIVOTEC_SKIP("A read-only bind mount cannot be made here (needs root, as in CI)");

    // The switch happens; the line it could not keep is in the log, whole.
    QVERIFY(bob.Ask(board.jid, QStringLiteral("at+port3=0"), replies));
    QCOMPARE(replies.size(), 1);
    QCOMPARE(uint8_t(Base64Decode(replies[0])[2]), uint8_t(0x00));
    const QRegularExpression named(QStringLiteral("error: nie można zapisać wiersza w dzienniku "
                                                  "audytu ")
        + QRegularExpression::escape(audit)
        + QStringLiteral(" \\(Read-only file system\\): \\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ "
                         "bob@localhost/phone done at\\+port3=0\n"));
    QVERIFY2(named.match(board.serve.log).hasMatch(), qPrintable(board.serve.log));

    readOnly.Release();
    QVERIFY(bob.Ask(board.jid, QStringLiteral("at+port5=1"), replies));
    const QStringList lines = board.AuditLines();
    QCOMPARE(lines.size(), 3);
    QCOMPARE(Untimed(lines[0]), QStringLiteral("bob@localhost/phone done at+port3=1"));
    QCOMPARE(Untimed(lines[1]), QStringLiteral("- lost 1"));
    QCOMPARE(Untimed(lines[2]), QStringLiteral("bob@localhost/phone done at+port5=1"));
    QVERIFY2(
        board.serve.log.contains(QStringLiteral("warning: dziennik audytu znów zapisywany; nie "
                                                "trafiło do niego wierszy: 1 (")),
        qPrintable(board.serve.log));
}

KIVOTEC_TEST_GUILESS_MAIN(TestServeAudit)
#include "tst_serve_audit.moc"
