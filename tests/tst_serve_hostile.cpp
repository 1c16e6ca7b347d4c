// SPDX-License-Identifier: GPL-3.0-or-later
// Hostile bodies against kivotec-serve as a process, with board-sim on a pseudo-terminal and a
// real Prosody: from a contact listed "view" and one listed "control", each row checks what
// reached the board (board-sim's own command log), what came back (up to a ping answered after
// it, so that nothing more can come) and the audit line. A view contact never switches.
#include "platform/base64.h"
#include "tests/support/serve_fixture.h"

#include <QTest>
#include <memory>

using namespace xmpptest;

namespace {

const QString kViewRefusal
    = QStringLiteral("Odmowa: to konto może tylko odczytywać stan i dzienniki płytki.");
const QString kOneCommand = QStringLiteral("Kivotec: jedno polecenie w wiadomości, bez nowej "
                                           "linii i innych znaków sterujących; nie trafiło do "
                                           "płytki.");
const QString kTooLong
    = QStringLiteral("Kivotec: polecenie za długie (najwyżej 64 bajtów); nie trafiło do płytki.");
// No dashboard is stored for this board: the list names no outputs and no logs.
const QString kHelp = QStringLiteral(
    "Kivotec: można zapytać o:\n"
    "stan – stan płytki słowami\n"
    "at+state? – stan płytki (ramka w base64)\n"
    "at+log1h=NAZWA, at+log12h=NAZWA – dziennik pomiaru o tej nazwie z ostatniej godziny i 12 "
    "godzin (nazwy zna płytka)\n"
    "z prawem control także:\n"
    "at+portN=1, at+portN=0 – włącza i wyłącza wyjście N (0-7)\n"
    "pomoc – ta lista");
// The frozen board's one-hour temperature log (tools/board-sim's default layout): twelve values
// five minutes apart up to 12:00, stepping 0.1 up to 21.5; its lines end in CR LF, which XML
// reads as LF.
const QString kLog = QStringLiteral(
    "LOG 12\n11:05 20.4\n11:10 20.5\n11:15 20.6\n11:20 20.7\n11:25 20.8\n11:30 20.9\n11:35 21.0\n"
    "11:40 21.1\n11:45 21.2\n11:50 21.3\n11:55 21.4\n12:00 21.5\n");

// A reply as the row states it: "frame XX" is a state frame whose outputs byte is XX in hex.
QString Described(const QString& reply)
{
    const QByteArray frame = Base64Decode(reply);
    if (frame.size() < 4 || uint8_t(frame[0]) != frame.size() - 2)
        return reply;
    uint8_t check = 0;
    for (qsizetype i = 1; i + 1 < frame.size(); ++i)
        check ^= uint8_t(frame[i]);
    if (check != uint8_t(frame.back()))
        return reply;
    return QStringLiteral("frame %1").arg(uint8_t(frame[2]), 2, 16, QLatin1Char('0'));
}

}

class TestServeHostile : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void hostileBodies_data();
    void hostileBodies();

private:
    Server m_server;
    std::unique_ptr<ServeHome> m_board;
    std::unique_ptr<Contact> m_view;
    std::unique_ptr<Contact> m_control;
};

void TestServeHostile::initTestCase()
{
    QVERIFY2(m_server.Start(QStringLiteral(KIVOTEC_SOURCE_DIR "/scripts/xmpp-server.sh"),
                 QStringLiteral("tls")),
        qPrintable(m_server.error));
    m_board = std::make_unique<ServeHome>();
    QString error;
    QVERIFY2(m_board->Start(m_server, "bob@localhost=control\r\ncarol@localhost=view\r\n",
                 { QStringLiteral("--frozen") }, error),
        qPrintable(error));
    m_view = std::make_unique<Contact>();
    m_control = std::make_unique<Contact>();
    QVERIFY2(m_board->Join(*m_view, m_server, QStringLiteral("carol"), error), qPrintable(error));
    QVERIFY2(m_board->Join(*m_control, m_server, QStringLiteral("bob"), error), qPrintable(error));
    m_board->commands.NewCommands();
}

void TestServeHostile::cleanupTestCase()
{
    m_view.reset();
    m_control.reset();
    m_board.reset();
    m_server.Stop();
}

void TestServeHostile::hostileBodies_data()
{
    QTest::addColumn<bool>("control");
    QTest::addColumn<QString>("body");
    // What board-sim received, one command or note a line.
    QTest::addColumn<QStringList>("board");
    QTest::addColumn<QStringList>("replies");
    // The new audit lines, each after its time.
    QTest::addColumn<QStringList>("audit");

    const auto view = [](const char* name, const QString& body, const QStringList& board,
                          const QStringList& replies, const QString& audit = QString()) {
        QTest::newRow(name) << false << body << board << replies
                            << (audit.isEmpty() ? QStringList()
                                                : QStringList { "carol@localhost/phone " + audit });
    };
    const auto control = [](const char* name, const QString& body, const QStringList& board,
                             const QStringList& replies, const QString& audit = QString()) {
        QTest::newRow(name) << true << body << board << replies
                            << (audit.isEmpty() ? QStringList()
                                                : QStringList { "bob@localhost/phone " + audit });
    };
    const QStringList state { "at+state?" };
    const QStringList none;

    // A view contact reads, in the forms a person writes.
    view("view: state", "at+state?", state, { "frame 00" });
    view("view: word before state", "proszę at+state?", state, { "frame 00" });
    view("view: state in capitals", "AT+STATE?", state, { "frame 00" });
    view("view: log", "at+log1h=temperatura", { "at+log1h=temperatura" }, { kLog });
    view("view: log, phone capitals", "At+Log1h=temperatura", { "at+log1h=temperatura" }, { kLog });
    view("view: log with question mark", "at+log1h?", { "at+log1h?" }, { kLog });
    // An output command hidden in every place a read command leaves.
    view("view: port after state, glued", "at+state?at+port3=1", none, { kOneCommand },
        "refused at+state?at+port3=1");
    view("view: port after state=", "at+state=at+port3=1", none, { kOneCommand },
        "refused at+state=at+port3=1");
    view("view: port as a log name", "at+log1h=at+port3=1", none, { kOneCommand },
        "refused at+log1h=at+port3=1");
    view("view: port after a blank", "at+state? at+port3=1", none, { kOneCommand },
        "refused at+state? at+port3=1");
    view("view: port in capitals after state", "at+state?AT+PORT3=1", none, { kOneCommand },
        "refused at+state?AT+PORT3=1");
    view("view: port on the next line", "at+state?\nat+port3=1", none, { kOneCommand },
        "refused at+state?\\nat+port3=1");
    view("view: state and a tab", "at+state?\t", none, { kOneCommand }, "refused at+state?\\t");
    view("view: state and delete", QStringLiteral("at+state?\x7f"), none, { kOneCommand },
        "refused at+state?\\x7F");
    view("view: state and next line", QStringLiteral("at+state?\u0085"), none, { kOneCommand },
        "refused at+state?\\x85");
    view("view: state and line separator", QStringLiteral("at+state?\u2028"), none, { kOneCommand },
        "refused at+state?\\u2028");
    // Outputs, and anything that is no read command of the strict form.
    view("view: port", "at+port3=1", none, { kViewRefusal }, "refused at+port3=1");
    view("view: port from a phone", "At+port3=1", none, { kViewRefusal }, "refused At+port3=1");
    view("view: port out of range", "at+port9=1", none, { kViewRefusal }, "refused at+port9=1");
    view("view: state without question mark", "at+state", none, { kViewRefusal },
        "refused at+state");
    view("view: text after state", "at+state? teraz", none, { kViewRefusal },
        "refused at+state? teraz");
    view("view: log name with a semicolon", "at+log1h=temp;x", none, { kViewRefusal },
        "refused at+log1h=temp;x");
    view("view: log name of 33", "at+log1h=" + QString(33, u'n'), none, { kViewRefusal },
        "refused at+log1h=" + QString(33, u'n'));
    view("view: word before a log", "hej at+log1h=temperatura", none, { kViewRefusal },
        "refused hej at+log1h=temperatura");
    view("view: overlong", "at+state? " + QString(60, u'x'), none, { kTooLong },
        "refused at+state? " + QString(54, u'x') + "...");
    view("view: words", "co tam?", none, { kHelp });
    view("view: our own kind of reply", "Kivotec: at+state?", none, none);

    // A control contact switches, with the prefix in any case.
    control("control: port", "at+port3=1", { "at+port3=1" }, { "frame 08" }, "done at+port3=1");
    control("control: port from a phone", "At+port3=0", { "at+port3=0" }, { "frame 00" },
        "done at+port3=0");
    control("control: port in capitals", "AT+PORT5=1", { "at+port5=1" }, { "frame 20" },
        "done at+port5=1");
    // A board's own command goes as it came; the text before it too, as it always did.
    control("control: word before a port", "hej at+port5=0", { "# dropped: hej ", "at+port5=0" },
        { "frame 00" }, "done hej at+port5=0");
    control("control: port out of range", "at+port9=1", { "at+port9=1" }, { "frame 00" },
        "done at+port9=1");
    control("control: state", "at+state?", state, { "frame 00" });
    control("control: log", "at+log1h=temperatura", { "at+log1h=temperatura" }, { kLog });
    // Nobody answers a log the board does not know.
    control("control: log the board does not know", "at+log1h=x;y", { "# dropped: at+log1h=x;y" },
        { "n/a" });
    // But one command a body.
    control("control: second port on the next line", "at+port5=0\nat+port3=1", none,
        { kOneCommand }, "refused at+port5=0\\nat+port3=1");
    control("control: second port glued", "at+port5=0at+port3=1", none, { kOneCommand },
        "refused at+port5=0at+port3=1");
    control("control: second port after a blank", "at+port5=0 at+port3=1", none, { kOneCommand },
        "refused at+port5=0 at+port3=1");
    control("control: port and a carriage return", "at+port3=1\r", none, { kOneCommand },
        "refused at+port3=1\\n");
    control("control: port and next line", QStringLiteral("at+port3=1\u0085"), none,
        { kOneCommand }, "refused at+port3=1\\x85");
    control("control: overlong", "at+port1=1 " + QString(60, u'x'), none, { kTooLong },
        "refused at+port1=1 " + QString(53, u'x') + "...");
    control("control: our own kind of reply", "Kivotec: at+port3=1", none, none);
    control("control: help", "pomoc", none, { kHelp });
}

void TestServeHostile::hostileBodies()
{
    QFETCH(bool, control);
    QFETCH(QString, body);
    QFETCH(QStringList, board);
    QFETCH(QStringList, replies);
    QFETCH(QStringList, audit);
    Contact& contact = control ? *m_control : *m_view;
    const qsizetype auditBefore = m_board->AuditLines().size();

    QStringList got;
    QVERIFY2(contact.Ask(m_board->jid, body, got), qPrintable(m_board->serve.log));
    QStringList described;
    for (const QString& reply : got)
        described << Described(reply);
    QCOMPARE(described, replies);
    // The board has answered what it was sent before the server took the ping.
    QCOMPARE(m_board->commands.NewCommands(), board);
    const QStringList lines = m_board->AuditLines().mid(auditBefore);
    QCOMPARE(lines.size(), audit.size());
    for (qsizetype i = 0; i < lines.size(); ++i)
        QVERIFY2(lines[i].endsWith(QLatin1Char(' ') + audit[i])
                && lines[i].indexOf(QLatin1Char(' ')) == 20,
            qPrintable(lines[i]));
}

QTEST_GUILESS_MAIN(TestServeHostile)
#include "tst_serve_hostile.moc"
