// SPDX-License-Identifier: GPL-3.0-or-later
// The grammar of a contact's chat body: what it is, what the board would get, and whether a
// contact with the right "view" may send it. Each row's expectation is worked out by hand from
// the grammar (one read command, or one command of any kind for "control"; at+ in any case).
#include "server/chat_request.h"

#include <QTest>

Q_DECLARE_METATYPE(ChatRequestKind)

class TestChatRequest : public QObject
{
    Q_OBJECT
private slots:
    void parse_data();
    void parse();
};

void TestChatRequest::parse_data()
{
    QTest::addColumn<QString>("body");
    QTest::addColumn<ChatRequestKind>("kind");
    QTest::addColumn<QString>("command");
    QTest::addColumn<bool>("read");
    QTest::addColumn<bool>("stateFrame");
    // Words: the body without the white space around it; Malformed: why.
    QTest::addColumn<QString>("text");

    using K = ChatRequestKind;
    const auto row = [](const char* name, const QString& body, K kind, const QString& command,
                         bool read, bool stateFrame, const QString& text = QString()) {
        QTest::newRow(name) << body << kind << command << read << stateFrame << text;
    };
    const QString two = QStringLiteral("więcej niż jedno polecenie at+");
    const QString control = QStringLiteral("znak sterujący w poleceniu");
    // Words: whatever holds no at+, in any letter case.
    row("help word", "pomoc", K::Words, "", false, false, "pomoc");
    row("stan with blanks and a line break", "  Stan \n", K::Words, "", false, false, "Stan");
    row("nothing", "", K::Words, "", false, false);
    row("a plus without at", "a+b=c", K::Words, "", false, false, "a+b=c");

    // The dashboard request: the words exactly, blanks around them, any letter case.
    row("dashboard", "kivotec:pulpit", K::Dashboard, "", true, false);
    row("dashboard from a phone", "  Kivotec:Pulpit ", K::Dashboard, "", true, false);
    row("dashboard and more words", "kivotec:pulpit teraz", K::Words, "", false, false,
        "kivotec:pulpit teraz");
    row("dashboard with a line break", "kivotec:pulpit\n", K::Words, "", false, false,
        "kivotec:pulpit");
    row("dashboard with a blank inside", "kivotec: pulpit", K::Words, "", false, false,
        "kivotec: pulpit");

    // The read commands, rebuilt.
    row("state", "at+state?", K::State, "at+state?", true, true);
    row("state, word before", "proszę at+state?", K::State, "at+state?", true, true);
    row("state, word glued before", "xat+state?", K::State, "at+state?", true, true);
    row("state, capitals from a phone", "AT+STATE?", K::State, "at+state?", true, true);
    row("state, first letter capital", "At+state?", K::State, "at+state?", true, true);
    row("state, blanks around", "  at+state?  ", K::State, "at+state?", true, true);
    row("log1h with a name", "at+log1h=temperatura", K::Log, "at+log1h=temperatura", true, false);
    row("log12h with a name", "at+log12h=kociol", K::Log, "at+log12h=kociol", true, false);
    row("log, the name keeps its case", "At+LOG1H=Salon_2.b-c", K::Log, "at+log1h=Salon_2.b-c",
        true, false);
    row("log1h with a question mark", "at+log1h?", K::Log, "at+log1h?", true, false);
    row("log12h bare", "at+log12h", K::Log, "at+log12h", true, false);
    row("log name of 32", "at+log1h=" + QString(32, u'n'), K::Log, "at+log1h=" + QString(32, u'n'),
        true, false);

    // Log commands a view contact may not send: a control contact's go from at+ on, as before.
    row("log name of 33", "at+log1h=" + QString(33, u'n'), K::Log, "at+log1h=" + QString(33, u'n'),
        false, false);
    row("log name with a semicolon", "at+log1h=a;b", K::Log, "at+log1h=a;b", false, false);
    row("log name with a blank", "at+log1h=a b", K::Log, "at+log1h=a b", false, false);
    row("log name with a Polish letter", "at+log1h=ciśnienie", K::Log, "at+log1h=ciśnienie", false,
        false);
    row("log with an empty name", "at+log1h=", K::Log, "at+log1h=", false, false);
    row("log with a word before", "hej at+log1h=x", K::Log, "at+log1h=x", false, false);
    row("log with text after the question mark", "at+log1h?x", K::Log, "at+log1h?x", false, false);
    row("no log word: log1hx", "at+log1hx=a", K::Other, "at+log1hx=a", false, false);

    // Outputs: only the exact form is rebuilt; the rest goes as it came, its prefix lowered.
    row("port", "at+port3=1", K::Port, "at+port3=1", false, true);
    row("port, capitals", "AT+PORT7=0", K::Port, "at+port7=0", false, true);
    row("port from a phone", "At+port0=1", K::Port, "at+port0=1", false, true);
    row("port 8 is the board's own", "at+port8=1", K::Other, "at+port8=1", false, true);
    row("port value 2 is the board's own", "at+port3=2", K::Other, "at+port3=2", false, true);
    row("port of two digits", "at+port10=1", K::Other, "at+port10=1", false, true);
    row("port with a word before", "hej At+Port3=1", K::Other, "hej at+port3=1", false, true);
    row("port with text after", "at+port3=1 teraz", K::Other, "at+port3=1 teraz", false, true);
    row("state without question mark", "at+state", K::Other, "at+state", false, true);
    row("state=1", "AT+State=1", K::Other, "at+state=1", false, true);
    row("state with text after", "at+state? teraz", K::Other, "at+state? teraz", false, true);
    row("state, two words before", "no to at+state?", K::Other, "no to at+state?", false, true);
    row("a board command of its own", "at+reset", K::Other, "at+reset", false, false);
    row("bare prefix", "AT+", K::Other, "at+", false, false);

    // Two commands where the audit would show one, or a line the board would split.
    row("state then port, glued", "at+state?at+port3=1", K::Malformed, "", false, false, two);
    row("state= hiding a port", "at+state=at+port3=1", K::Malformed, "", false, false, two);
    row("log name hiding a port", "at+log1h=at+port3=1", K::Malformed, "", false, false, two);
    row("state, blank, port", "at+state? at+port3=1", K::Malformed, "", false, false, two);
    row("second prefix in capitals", "at+state?AT+PORT3=1", K::Malformed, "", false, false, two);
    row("line feed between", "at+state?\nat+port3=1", K::Malformed, "", false, false, control);
    row("line feed at the end", "at+port3=1\n", K::Malformed, "", false, false, control);
    row("carriage return", "at+port3=1\r", K::Malformed, "", false, false, control);
    row("tab", "at+state?\t", K::Malformed, "", false, false, control);
    row("delete", QStringLiteral("at+state?\x7f"), K::Malformed, "", false, false, control);
    row("next line U+0085", QStringLiteral("at+port3=1\u0085"), K::Malformed, "", false, false,
        control);
    row("line separator U+2028", QStringLiteral("at+state?\u2028"), K::Malformed, "", false, false,
        control);
    row("NUL", QString::fromUtf16(u"at+state?\0", 10), K::Malformed, "", false, false, control);
    row("over 64 bytes", "at+port1=1 " + QString(54, u'x'), K::TooLong, "", false, false);
    row("64 bytes", "at+port1=1 " + QString(53, u'x'), K::Other, "at+port1=1 " + QString(53, u'x'),
        false, true);
    // Counted in UTF-8: nine bytes and 28 two-byte letters make 65.
    row("over 64 bytes in UTF-8", "at+log1h=" + QString(28, u'ś'), K::TooLong, "", false, false);
}

void TestChatRequest::parse()
{
    QFETCH(QString, body);
    QFETCH(ChatRequestKind, kind);
    QFETCH(QString, command);
    QFETCH(bool, read);
    QFETCH(bool, stateFrame);
    QFETCH(QString, text);
    const ChatRequest r = ParseChatBody(body);
    QCOMPARE(r.kind, kind);
    QCOMPARE(r.command, command);
    QCOMPARE(r.read, read);
    QCOMPARE(r.stateFrame, stateFrame);
    QCOMPARE(r.text, text);
}

QTEST_GUILESS_MAIN(TestChatRequest)
#include "tst_chat_request.moc"
