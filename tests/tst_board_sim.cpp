// SPDX-License-Identifier: GPL-3.0-or-later
// The board simulator as a client sees it on its pseudo-terminal: frames, port switching, the
// HC-12 dialogue, log answers, misbehaviour on request, garbage, the command log and the link.
#include <QByteArrayList>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace {

// A safety net against a hung simulator only; no check here depends on how fast anything runs.
constexpr int kSafetyMs = 30000;

QString SimProgram() { return QStringLiteral(KIVOTEC_BOARD_SIM); }

// The built-in layout, frozen: inputs 01, outputs 00, gauges 21.5 rising (D7 C0), 45.2 falling
// (C4 41), 1013 steady (F5 83), 76 rising (4C C0), 92.5 rising (9D C3), no value (FF FF).
const QByteArray kDefaultFrame = QByteArray::fromHex("0e 01 00 d7c0 c441 f583 4cc0 9dc3 ffff 37");
const QByteArray kDefaultFramePort3
    = QByteArray::fromHex("0e 01 08 d7c0 c441 f583 4cc0 9dc3 ffff 3f");

// A layout of every kind of field, with values worked out by hand below.
// Frozen, so that the values and the log's clock (12:00) stand still however slow the machine.
const QByteArray kTestLayout = "# test layout\n"
                               "frozen = 1\n"
                               "length = 12\n"
                               "input  = 0 0xA5 fixed\n"
                               "output = 1 0x00\n"
                               "gauge  = 2 300 0 1000 0 steady ; 0x812C, the example word\n"
                               "gauge  = 4 novalue\n"
                               "byte   = 6 0x42\n"
                               "gauge  = 8 100 0 1000 2\n"
                               "gauge  = 10 500 0 1000 -3\n"
                               "log    = at+log? 8 3 5 10\n"
                               "log    = at+logx? 10 3 600\n"
                               "log    = at+lognone? 4 5 5\n"
                               "log    = at+logp? 2 2 5 10000\n";
// A5 00 | 2C 81 | FF FF | 42 00 | 100 rising: 64 C0 | 500 falling: F4 41 ; XOR of the data 5B.
QByteArray TestFrame(const char* outputsAndCheck)
{
    const QByteArray oc = QByteArray::fromHex(outputsAndCheck);
    return QByteArray::fromHex("0c a5") + oc.left(1)
        + QByteArray::fromHex("2c81 ffff 4200 64c0 f441") + oc.mid(1);
}

// A client end of the simulator: the process, the terminal it printed, and raw reads and writes.
class Sim
{
public:
    ~Sim()
    {
        CloseTerminal();
        if (m_process.state() != QProcess::NotRunning) {
            m_process.terminate();
            if (!m_process.waitForFinished(kSafetyMs))
                m_process.kill();
            m_process.waitForFinished(kSafetyMs);
        }
    }

    // Starts the simulator and reads the terminal path from its first line of output.
    bool Start(const QStringList& args)
    {
        m_process.setProcessChannelMode(QProcess::SeparateChannels);
        m_process.start(SimProgram(), QStringList(args) << QStringLiteral("--exit-with-parent"));
        if (!m_process.waitForStarted(kSafetyMs)) {
            m_error = QStringLiteral("cannot start ") + SimProgram();
            return false;
        }
        QDeadlineTimer deadline(kSafetyMs);
        while (!m_process.canReadLine()) {
            if (m_process.state() == QProcess::NotRunning || deadline.hasExpired()) {
                m_error = QStringLiteral("no terminal path; stderr: ")
                    + QString::fromLocal8Bit(m_process.readAllStandardError());
                return false;
            }
            m_process.waitForReadyRead(100);
        }
        m_path = QString::fromLocal8Bit(m_process.readLine()).trimmed();
        return true;
    }

    bool OpenTerminal() { return OpenTerminal(m_path); }
    bool OpenTerminal(const QString& path)
    {
        CloseTerminal();
        m_fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        if (m_fd < 0) {
            m_error = QStringLiteral("cannot open ") + path;
            return false;
        }
        termios tio;
        if (tcgetattr(m_fd, &tio) != 0)
            return false;
        cfmakeraw(&tio);
        return tcsetattr(m_fd, TCSANOW, &tio) == 0;
    }

    void CloseTerminal()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }

    bool Send(const QByteArray& bytes)
    {
        qsizetype done = 0;
        QDeadlineTimer deadline(kSafetyMs);
        while (done < bytes.size() && !deadline.hasExpired()) {
            const ssize_t n = ::write(m_fd, bytes.constData() + done, size_t(bytes.size() - done));
            if (n > 0) {
                done += n;
            } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
                return false;
            } else {
                pollfd pfd { m_fd, POLLOUT, 0 };
                ::poll(&pfd, 1, 100);
            }
        }
        return done == bytes.size();
    }

    // Reads until count bytes are in, or the safety net gives up; never more than count.
    QByteArray Read(qsizetype count)
    {
        QByteArray got;
        QDeadlineTimer deadline(kSafetyMs);
        while (got.size() < count && !deadline.hasExpired()) {
            if (!WaitReadable(int(qMin<qint64>(deadline.remainingTime(), 1000))))
                continue;
            char buf[512];
            const ssize_t n
                = ::read(m_fd, buf, size_t(qMin<qsizetype>(count - got.size(), sizeof buf)));
            if (n > 0)
                got.append(buf, n);
        }
        return got;
    }

    // Reads until the bytes end with tail.
    QByteArray ReadUntilEndsWith(const QByteArray& tail)
    {
        QByteArray got;
        QDeadlineTimer deadline(kSafetyMs);
        while (!got.endsWith(tail) && !deadline.hasExpired()) {
            if (!WaitReadable(int(qMin<qint64>(deadline.remainingTime(), 1000))))
                continue;
            char c;
            if (::read(m_fd, &c, 1) == 1)
                got.append(c);
        }
        return got;
    }

    // What arrives within ms; only ever used to see that nothing does.
    QByteArray ReadFor(int ms)
    {
        QByteArray got;
        QDeadlineTimer deadline(ms);
        while (!deadline.hasExpired()) {
            if (!WaitReadable(int(deadline.remainingTime())))
                continue;
            char buf[512];
            const ssize_t n = ::read(m_fd, buf, sizeof buf);
            if (n > 0)
                got.append(buf, n);
        }
        return got;
    }

    QProcess& Process() { return m_process; }
    const QString& Path() const { return m_path; }
    const QString& Error() const { return m_error; }

private:
    bool WaitReadable(int ms)
    {
        pollfd pfd { m_fd, POLLIN, 0 };
        return ::poll(&pfd, 1, qMax(ms, 0)) > 0 && (pfd.revents & POLLIN);
    }

    QProcess m_process;
    QString m_path;
    QString m_error;
    int m_fd = -1;
};

bool WriteText(const QString& path, const QByteArray& text)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(text) == text.size();
}

QByteArray ReadText(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

class TestBoardSim : public QObject
{
    Q_OBJECT
private slots:
    void exchanges_data();
    void exchanges();
    void noiseComesBeforeTheAnswer();
    void silentNeverAnswers_data();
    void silentNeverAnswers();
    void commandLog_data();
    void commandLog();
    void commandLogTimes();
    void link_data();
    void link();
    void reopenedTerminalStillAnswers();
    void valuesMoveWithTime();
    void printedConfigIsTheBuiltInLayout();
    void refusesBadSetup_data();
    void refusesBadSetup();
};

void TestBoardSim::exchanges_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QByteArray>("config"); // empty: the built-in layout
    QTest::addColumn<QByteArrayList>("commands");
    QTest::addColumn<QByteArrayList>("replies"); // an empty reply: nothing is to come back

    const QStringList frozen { QStringLiteral("--frozen") };
    const QByteArray ok = "OK\r\n";

    QTest::newRow("built-in layout: state frame")
        << frozen << QByteArray() << QByteArrayList { "at+state?" }
        << QByteArrayList { kDefaultFrame };
    QTest::newRow("built-in layout: port 3 on and off")
        << frozen << QByteArray() << QByteArrayList { "at+port3=1", "at+port3=0", "at+state?" }
        << QByteArrayList { kDefaultFramePort3, kDefaultFrame, kDefaultFrame };
    QTest::newRow("built-in layout: one-hour log")
        << frozen << QByteArray() << QByteArrayList { "at+log1h?" }
        << QByteArrayList { "LOG 12\r\n"
                            "11:05 20.4\r\n11:10 20.5\r\n11:15 20.6\r\n11:20 20.7\r\n"
                            "11:25 20.8\r\n11:30 20.9\r\n11:35 21.0\r\n11:40 21.1\r\n"
                            "11:45 21.2\r\n11:50 21.3\r\n11:55 21.4\r\n12:00 21.5\r\n"
                            "OK\r\n" };
    // 21 steps back the temperature turns at its minimum of 19.5.
    QTest::newRow("built-in layout: twelve-hour log")
        << frozen << QByteArray() << QByteArrayList { "at+log12h?" }
        << QByteArrayList { "LOG 24\r\n"
                            "00:30 19.8\r\n01:00 19.7\r\n01:30 19.6\r\n02:00 19.5\r\n"
                            "02:30 19.6\r\n03:00 19.7\r\n03:30 19.8\r\n04:00 19.9\r\n"
                            "04:30 20.0\r\n05:00 20.1\r\n05:30 20.2\r\n06:00 20.3\r\n"
                            "06:30 20.4\r\n07:00 20.5\r\n07:30 20.6\r\n08:00 20.7\r\n"
                            "08:30 20.8\r\n09:00 20.9\r\n09:30 21.0\r\n10:00 21.1\r\n"
                            "10:30 21.2\r\n11:00 21.3\r\n11:30 21.4\r\n12:00 21.5\r\n"
                            "OK\r\n" };

    QTest::newRow("test layout: state frame")
        << QStringList() << kTestLayout << QByteArrayList { "at+state?" }
        << QByteArrayList { TestFrame("00 5b") };
    QTest::newRow("test layout: output bits")
        << QStringList() << kTestLayout
        << QByteArrayList { "at+port3=1", "at+port3=0", "at+port0=1", "at+port7=1", "at+port7=0",
               "at+port0=1", "at+port0=0" }
        << QByteArrayList { TestFrame("08 53"), TestFrame("00 5b"), TestFrame("01 5a"),
               TestFrame("81 da"), TestFrame("01 5a"), TestFrame("01 5a"), TestFrame("00 5b") };
    QTest::newRow("test layout: port out of range or bad value changes nothing")
        << QStringList() << kTestLayout
        << QByteArrayList { "at+port1=1", "at+port8=1", "at+port9=0", "at+port1=2", "at+port1=9" }
        << QByteArrayList { TestFrame("02 59"), TestFrame("02 59"), TestFrame("02 59"),
               TestFrame("02 59"), TestFrame("02 59") };
    QTest::newRow("test layout: logs, midnight passed, no value, zeros after the point")
        << QStringList() << kTestLayout
        << QByteArrayList { "at+log?", "at+logx?", "at+lognone?", "at+logp?" }
        << QByteArrayList { "LOG 3\r\n11:50 9.6\r\n11:55 9.8\r\n12:00 10.0\r\nOK\r\n",
               "LOG 3\r\n16:00 506\r\n02:00 503\r\n12:00 500\r\nOK\r\n", "LOG 0\r\nOK\r\n",
               "LOG 2\r\n11:55 0.0300\r\n12:00 0.0300\r\nOK\r\n" };

    QTest::newRow("HC-12: read, set and read the channel")
        << frozen << QByteArray()
        << QByteArrayList { "HCATON", "AT+RC\r\n", "AT+C005\r\n", "AT+RC\r\n", "HCATOFF",
               "at+state?" }
        << QByteArrayList { ok, "OK+RC001\r\n", "OK+C005\r\n", "OK+RC005\r\n", ok, kDefaultFrame };
    QTest::newRow("HC-12: channel from the command line")
        << QStringList { "--frozen", "--channel", "12" } << QByteArray()
        << QByteArrayList { "HCATON", "AT+RC\r\n", "AT\r\n", "HCATOFF" }
        << QByteArrayList { ok, "OK+RC012\r\n", ok, ok };
    QTest::newRow("HC-12: channel out of range refused")
        << frozen << QByteArray()
        << QByteArrayList { "HCATON", "AT+C000\r\n", "AT+C128\r\n", "AT+RC\r\n", "AT+C127\r\n",
               "AT+RC\r\n" }
        << QByteArrayList { ok, "ERROR\r\n", "ERROR\r\n", "OK+RC001\r\n", "OK+C127\r\n",
               "OK+RC127\r\n" };
    QTest::newRow("HC-12: board commands do not pass in command mode")
        << frozen << QByteArray()
        << QByteArrayList { "HCATON", "at+state?", "at+port3=1", "at+log1h?", "AT+RC\r\n",
               "HCATOFF", "at+state?" }
        << QByteArrayList { ok, "", "", "", "OK+RC001\r\n", ok, kDefaultFrame };
    QTest::newRow("HC-12: AT commands outside command mode go unanswered")
        << frozen << QByteArray()
        << QByteArrayList { "AT+RC\r\n", "AT+C005\r\n", "AT\r\n", "at+state?", "HCATON",
               "AT+RC\r\n" }
        << QByteArrayList { "", "", "", kDefaultFrame, ok, "OK+RC001\r\n" };
    QTest::newRow("plain cable: HCATON unanswered")
        << QStringList { "--frozen", "--no-hc12" } << QByteArray()
        << QByteArrayList { "HCATON", "AT+RC\r\n", "HCATOFF", "at+state?" }
        << QByteArrayList { "", "", "", kDefaultFrame };

    QTest::newRow("garbage before a command")
        << frozen << QByteArray() << QByteArrayList { QByteArray("xyz\0\xff\r\n", 7) + "at+state?" }
        << QByteArrayList { kDefaultFrame };
    QTest::newRow("cut commands before a command")
        << frozen << QByteArray()
        << QByteArrayList { "at+statat+state?", "HCATOat+state?", "at+port3=at+state?",
               "at+port3at+state?", "AT+C00at+state?", "at+log1hat+state?", "aat+state?" }
        << QByteArrayList { kDefaultFrame, kDefaultFrame, kDefaultFrame, kDefaultFrame,
               kDefaultFrame, kDefaultFrame, kDefaultFrame };
    QByteArray everyByte;
    for (int i = 0; i < 4096; ++i)
        everyByte += char(i * 37 % 256);
    QTest::newRow("every byte value before a command")
        << frozen << QByteArray() << QByteArrayList { everyByte + "at+state?" }
        << QByteArrayList { kDefaultFrame };
    QTest::newRow("commands split over writes")
        << QStringList { "--frozen", "--idle", "0" } << QByteArray()
        << QByteArrayList { "at+sta", "te?", "HCA", "TON", "AT+", "RC\r", "\n", "HCATOFF" }
        << QByteArrayList { "", kDefaultFrame, "", ok, "", "", "OK+RC001\r\n", ok };
    QTest::newRow("two commands in one write")
        << frozen << QByteArray() << QByteArrayList { "at+port3=1at+state?", "at+port3=0" }
        << QByteArrayList { kDefaultFramePort3 + kDefaultFramePort3, kDefaultFrame };

    QTest::newRow("bad check byte, text answers untouched")
        << QStringList { "--bad-check" } << kTestLayout
        << QByteArrayList { "at+state?", "at+port3=1", "at+lognone?", "HCATON", "HCATOFF" }
        << QByteArrayList { TestFrame("00 a4"), TestFrame("08 ac"), "LOG 0\r\nOK\r\n", ok, ok };
    QTest::newRow("answers in 3 pieces")
        << QStringList { "--pieces", "3", "--gap", "50" } << kTestLayout
        << QByteArrayList { "at+state?", "at+log?", "HCATON", "HCATOFF", "at+port3=1" }
        << QByteArrayList { TestFrame("00 5b"),
               "LOG 3\r\n11:50 9.6\r\n11:55 9.8\r\n12:00 10.0\r\nOK\r\n", ok, ok,
               TestFrame("08 53") };
    QTest::newRow("more pieces than bytes")
        << QStringList { "--pieces=100", "--gap=1" } << kTestLayout
        << QByteArrayList { "at+state?", "HCATON" } << QByteArrayList { TestFrame("00 5b"), ok };
    QTest::newRow("late answers") << QStringList { "--delay", "200" } << kTestLayout
                                  << QByteArrayList { "at+state?", "HCATON", "at+port3=1" }
                                  << QByteArrayList { TestFrame("00 5b"), ok, "" };
    QTest::newRow("late answers in pieces, commands while waiting")
        << QStringList { "--delay", "100", "--pieces", "2", "--gap", "100" } << kTestLayout
        << QByteArrayList { "at+port3=1at+port0=1", "at+state?" }
        << QByteArrayList { TestFrame("08 53") + TestFrame("09 52"), TestFrame("09 52") };
}

void TestBoardSim::exchanges()
{
    QFETCH(QStringList, args);
    QFETCH(QByteArray, config);
    QFETCH(QByteArrayList, commands);
    QFETCH(QByteArrayList, replies);
    QCOMPARE(commands.size(), replies.size());

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    if (!config.isEmpty()) {
        const QString file = dir.filePath(QStringLiteral("board.conf"));
        QVERIFY(WriteText(file, config));
        args << QStringLiteral("--config") << file;
    }
    Sim sim;
    QVERIFY2(sim.Start(args), qPrintable(sim.Error()));
    QVERIFY2(sim.OpenTerminal(), qPrintable(sim.Error()));
    // An unanswered command shows itself by the next answer coming first and exactly.
    for (qsizetype i = 0; i < commands.size(); ++i) {
        QVERIFY(sim.Send(commands[i]));
        if (replies[i].isEmpty())
            continue;
        const QByteArray got = sim.Read(replies[i].size());
        QVERIFY2(got == replies[i],
            qPrintable(QStringLiteral("command %1 \"%2\": got %3, expected %4")
                           .arg(i)
                           .arg(QString::fromLatin1(commands[i].left(40)))
                           .arg(QString::fromLatin1(got.toHex(' ')))
                           .arg(QString::fromLatin1(replies[i].toHex(' ')))));
    }
}

void TestBoardSim::noiseComesBeforeTheAnswer()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("board.conf"));
    QVERIFY(WriteText(file, kTestLayout));
    Sim sim;
    QVERIFY2(sim.Start({ "--noise", "--config", file }), qPrintable(sim.Error()));
    QVERIFY2(sim.OpenTerminal(), qPrintable(sim.Error()));
    const QByteArray frame = TestFrame("00 5b");
    for (int i = 0; i < 5; ++i) {
        QVERIFY(sim.Send("at+state?"));
        const QByteArray got = sim.ReadUntilEndsWith(frame);
        QVERIFY2(got.endsWith(frame), qPrintable(QString::fromLatin1(got.toHex(' '))));
        const qsizetype noise = got.size() - frame.size();
        QVERIFY2(noise >= 1 && noise <= 8, qPrintable(QString::number(noise)));
    }
    QVERIFY(sim.Send("HCATON"));
    const QByteArray got = sim.ReadUntilEndsWith("OK\r\n");
    QVERIFY(got.size() >= 5 && got.size() <= 12);
}

void TestBoardSim::silentNeverAnswers_data()
{
    QTest::addColumn<QStringList>("args");
    // What comes back for at+state? and HCATON, each answered before the next is sent.
    QTest::addColumn<QByteArrayList>("answered");
    QTest::newRow("silent") << QStringList { "--silent" } << QByteArrayList {};
    QTest::newRow("silent from the third command")
        << QStringList { "--silent-from", "3" } << QByteArrayList { kDefaultFrame, "OK\r\n" };
}

void TestBoardSim::silentNeverAnswers()
{
    QFETCH(QStringList, args);
    QFETCH(QByteArrayList, answered);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString log = dir.filePath(QStringLiteral("commands.log"));
    Sim sim;
    QVERIFY2(sim.Start(args + QStringList { "--frozen", "--log", log }), qPrintable(sim.Error()));
    QVERIFY2(sim.OpenTerminal(), qPrintable(sim.Error()));
    const QByteArrayList commands { "at+state?", "HCATON", "at+log1h?", "at+state?" };
    for (qsizetype i = 0; i < commands.size(); ++i) {
        QVERIFY(sim.Send(commands[i]));
        if (i < answered.size())
            QCOMPARE(sim.ReadUntilEndsWith(answered[i]), answered[i]);
    }
    // Once the log holds the last command every answer would have been sent already.
    QTRY_COMPARE_WITH_TIMEOUT(
        ReadText(log), QByteArray("at+state?\nHCATON\nat+log1h?\nat+state?\n"), kSafetyMs);
    QCOMPARE(sim.ReadFor(300), QByteArray());
}

void TestBoardSim::commandLog_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QByteArrayList>("commands");
    QTest::addColumn<QByteArrayList>("replies");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("radio module") << QStringList { "--frozen" }
                                  << QByteArrayList { "at+state?", "xyat+port3=1", "HCATON",
                                         "AT+RC\r\n", "HCATOFF",
                                         QByteArray("\x01#\\\tat+port3=0", 14) }
                                  << QByteArrayList { kDefaultFrame, kDefaultFramePort3, "OK\r\n",
                                         "OK+RC001\r\n", "OK\r\n", kDefaultFrame }
                                  << QByteArray("at+state?\n"
                                                "# dropped: xy\n"
                                                "at+port3=1\n"
                                                "HCATON\n"
                                                "AT+RC\\r\\n\n"
                                                "HCATOFF\n"
                                                "# dropped: \\x01\\x23\\\\\\t\n"
                                                "at+port3=0\n");
    QTest::newRow("plain cable") << QStringList { "--frozen", "--no-hc12" }
                                 << QByteArrayList { "HCATON", "AT+C005\r\n", "at+state?" }
                                 << QByteArrayList { "", "", kDefaultFrame }
                                 << QByteArray("HCATON\nAT+C005\\r\\n\nat+state?\n");
}

void TestBoardSim::commandLog()
{
    QFETCH(QStringList, args);
    QFETCH(QByteArrayList, commands);
    QFETCH(QByteArrayList, replies);
    QFETCH(QByteArray, expected);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString log = dir.filePath(QStringLiteral("commands.log"));
    QVERIFY(WriteText(log, "left from an earlier run\n"));
    Sim sim;
    QVERIFY2(sim.Start(args << QStringLiteral("--log") << log), qPrintable(sim.Error()));
    QVERIFY2(sim.OpenTerminal(), qPrintable(sim.Error()));
    for (qsizetype i = 0; i < commands.size(); ++i) {
        QVERIFY(sim.Send(commands[i]));
        if (!replies[i].isEmpty())
            QCOMPARE(sim.Read(replies[i].size()), replies[i]);
    }
    // Each line is written before its answer is sent, so the file is complete by now.
    QCOMPARE(ReadText(log), expected);
}

// Each command's line starts with when it came, counted in milliseconds from the start: the
// second one, sent 400 ms or more after the first was answered, is stamped that much later.
void TestBoardSim::commandLogTimes()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString log = dir.filePath(QStringLiteral("commands.log"));
    Sim sim;
    QVERIFY2(sim.Start({ "--frozen", "--log-times", "--log", log }), qPrintable(sim.Error()));
    QVERIFY2(sim.OpenTerminal(), qPrintable(sim.Error()));
    QVERIFY(sim.Send("at+state?"));
    QCOMPARE(sim.Read(kDefaultFrame.size()), kDefaultFrame);
    QElapsedTimer apart;
    apart.start();
    QTest::qWait(400);
    QVERIFY(apart.elapsed() >= 400);
    QVERIFY(sim.Send("xyat+port3=1"));
    QCOMPARE(sim.Read(kDefaultFramePort3.size()), kDefaultFramePort3);
    const QList<QByteArray> lines = ReadText(log).split('\n');
    QCOMPARE(lines.size(), 4);
    QCOMPARE(lines[1], QByteArray("# dropped: xy"));
    QCOMPARE(lines[3], QByteArray());
    bool ok1 = false;
    bool ok2 = false;
    const qint64 first = lines[0].left(lines[0].indexOf(' ')).toLongLong(&ok1);
    const qint64 second = lines[2].left(lines[2].indexOf(' ')).toLongLong(&ok2);
    QVERIFY2(ok1 && ok2, ReadText(log).constData());
    QCOMPARE(lines[0].mid(lines[0].indexOf(' ') + 1), QByteArray("at+state?"));
    QCOMPARE(lines[2].mid(lines[2].indexOf(' ') + 1), QByteArray("at+port3=1"));
    QVERIFY(first >= 0);
    QVERIFY2(second - first >= 400, ReadText(log).constData());
}

void TestBoardSim::link_data()
{
    QTest::addColumn<QString>("existing");
    QTest::addColumn<int>("signal");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("nothing there, SIGTERM") << "none" << SIGTERM << true;
    QTest::newRow("nothing there, SIGINT") << "none" << SIGINT << true;
    QTest::newRow("dangling link replaced") << "dangling link" << SIGTERM << true;
    QTest::newRow("link to a file replaced, file kept") << "link to file" << SIGTERM << true;
    QTest::newRow("regular file refused") << "file" << SIGTERM << false;
    QTest::newRow("folder refused") << "folder" << SIGTERM << false;
}

void TestBoardSim::link()
{
    QFETCH(QString, existing);
    QFETCH(int, signal);
    QFETCH(bool, accepted);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString linkPath = dir.filePath(QStringLiteral("board"));
    const QString other = dir.filePath(QStringLiteral("other.txt"));
    const QByteArray content = "not a terminal\n";
    QVERIFY(WriteText(other, content));
    if (existing == "dangling link")
        QVERIFY(
            ::symlink("/dev/pts/no-such-terminal", QFile::encodeName(linkPath).constData()) == 0);
    else if (existing == "link to file")
        QVERIFY(QFile::link(other, linkPath));
    else if (existing == "file")
        QVERIFY(WriteText(linkPath, content));
    else if (existing == "folder")
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("board")));

    Sim sim;
    if (!accepted) {
        QVERIFY(!sim.Start({ "--link", linkPath }));
        // Start gives up once it sees the process gone, and waiting on a finished process fails.
        if (sim.Process().state() != QProcess::NotRunning)
            QVERIFY(sim.Process().waitForFinished(kSafetyMs));
        QCOMPARE(sim.Process().exitStatus(), QProcess::NormalExit);
        QCOMPARE(sim.Process().exitCode(), 1);
        QCOMPARE(sim.Process().readAllStandardOutput(), QByteArray());
        if (existing == "file")
            QCOMPARE(ReadText(linkPath), content);
        else
            QVERIFY(QFileInfo(linkPath).isDir());
        return;
    }
    QVERIFY2(sim.Start({ "--frozen", "--link", linkPath }), qPrintable(sim.Error()));
    QCOMPARE(QFileInfo(linkPath).symLinkTarget(), sim.Path());
    QVERIFY2(sim.OpenTerminal(linkPath), qPrintable(sim.Error()));
    QVERIFY(sim.Send("at+state?"));
    QCOMPARE(sim.Read(kDefaultFrame.size()), kDefaultFrame);
    sim.CloseTerminal();

    QVERIFY(::kill(pid_t(sim.Process().processId()), signal) == 0);
    QVERIFY(sim.Process().waitForFinished(kSafetyMs));
    QCOMPARE(sim.Process().exitStatus(), QProcess::NormalExit);
    QCOMPARE(sim.Process().exitCode(), 0);
    struct stat st;
    QVERIFY(::lstat(QFile::encodeName(linkPath).constData(), &st) != 0 && errno == ENOENT);
    QCOMPARE(ReadText(other), content);
}

void TestBoardSim::reopenedTerminalStillAnswers()
{
    Sim sim;
    QVERIFY2(sim.Start({ "--frozen" }), qPrintable(sim.Error()));
    for (int round = 0; round < 3; ++round) {
        QVERIFY2(sim.OpenTerminal(), qPrintable(sim.Error()));
        QVERIFY(sim.Send(round == 1 ? "at+port3=1" : "at+state?"));
        // The output bit switched in round 1 stays on while nobody has the port open.
        QCOMPARE(sim.Read(kDefaultFrame.size()), round == 0 ? kDefaultFrame : kDefaultFramePort3);
        sim.CloseTerminal();
    }
    QCOMPARE(sim.Process().state(), QProcess::Running);
}

void TestBoardSim::valuesMoveWithTime()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("board.conf"));
    QVERIFY(WriteText(file, "input = 0 0x01 walk\ngauge = 1 200 100 16000 1\n"));
    Sim sim;
    QVERIFY2(sim.Start({ "--config", file, "--interval", "10" }), qPrintable(sim.Error()));
    QVERIFY2(sim.OpenTerminal(), qPrintable(sim.Error()));

    auto poll = [&sim]() {
        sim.Send("at+state?");
        return sim.Read(5);
    };
    const QByteArray first = poll();
    QCOMPARE(first.size(), 5);
    QCOMPARE(first.at(0), char(3));
    QCOMPARE(char(first.at(1) ^ first.at(2) ^ first.at(3)), first.at(4));
    const int firstValue = (uchar(first.at(2)) | uchar(first.at(3)) << 8) & 0x3FFF;
    QByteArray later = first;
    QDeadlineTimer deadline(kSafetyMs);
    while (later.mid(2, 2) == first.mid(2, 2) || later.at(1) == first.at(1)) {
        QVERIFY2(!deadline.hasExpired(), "the values never moved");
        QTest::qWait(20);
        later = poll();
        QCOMPARE(later.size(), 5);
    }
    const int word = uchar(later.at(2)) | uchar(later.at(3)) << 8;
    QVERIFY2((word & 0x3FFF) > firstValue, qPrintable(QString::number(word, 16)));
    QCOMPARE(word >> 14, 3); // rising
    const uchar inputs = uchar(later.at(1));
    QVERIFY(inputs != 0 && (inputs & (inputs - 1)) == 0); // still one bit, moved on
    QCOMPARE(char(later.at(1) ^ later.at(2) ^ later.at(3)), later.at(4));
}

void TestBoardSim::printedConfigIsTheBuiltInLayout()
{
    QProcess print;
    print.start(SimProgram(), { "--print-config" });
    QVERIFY(print.waitForFinished(kSafetyMs));
    QCOMPARE(print.exitCode(), 0);
    const QByteArray text = print.readAllStandardOutput();
    QVERIFY(text.contains("gauge"));

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("printed.conf"));
    QVERIFY(WriteText(file, text));
    Sim sim;
    QVERIFY2(sim.Start({ "--frozen", "--config", file }), qPrintable(sim.Error()));
    QVERIFY2(sim.OpenTerminal(), qPrintable(sim.Error()));
    QVERIFY(sim.Send("at+state?"));
    QCOMPARE(sim.Read(kDefaultFrame.size()), kDefaultFrame);
}

void TestBoardSim::refusesBadSetup_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QByteArray>("config");
    QTest::addColumn<QByteArray>("message");

    QTest::newRow("unknown option")
        << QStringList { "--colour" } << QByteArray() << QByteArray("--colour");
    QTest::newRow("option without its value")
        << QStringList { "--pieces" } << QByteArray() << QByteArray("needs a value");
    QTest::newRow("zero pieces") << QStringList { "--pieces", "0" } << QByteArray()
                                 << QByteArray("--pieces");
    QTest::newRow("channel 128") << QStringList { "--channel", "128" } << QByteArray()
                                 << QByteArray("--channel");
    QTest::newRow("flag with a value")
        << QStringList { "--frozen=1" } << QByteArray() << QByteArray("takes no value");
    QTest::newRow("missing config file") << QStringList { "--config", "/nonexistent/board.conf" }
                                         << QByteArray() << QByteArray("/nonexistent/board.conf");
    QTest::newRow("unknown key") << QStringList() << QByteArray("\n# fine\ncolour = red\n")
                                 << QByteArray("line 3: unknown key");
    QTest::newRow("no equals sign")
        << QStringList() << QByteArray("gauge 0 1 0 2 1\n") << QByteArray("line 1");
    QTest::newRow("gauge above 14 bits")
        << QStringList() << QByteArray("gauge = 0 16384 0 16384 1\n") << QByteArray("line 1");
    QTest::newRow("gauge start outside its range")
        << QStringList() << QByteArray("gauge = 0 5 10 20 1\n") << QByteArray("line 1");
    QTest::newRow("unknown trend")
        << QStringList() << QByteArray("gauge = 0 5 0 20 1 up\n") << QByteArray("line 1");
    QTest::newRow("two output bytes")
        << QStringList() << QByteArray("output = 0 0\noutput = 1 0\n") << QByteArray("line 2");
    QTest::newRow("unknown input mode")
        << QStringList() << QByteArray("input = 0 1 blink\n") << QByteArray("line 1");
    QTest::newRow("item beyond the length")
        << QStringList() << QByteArray("length = 2\ngauge = 1 5 0 10 1\n")
        << QByteArray("address 1");
    QTest::newRow("log without its gauge")
        << QStringList() << QByteArray("byte = 0 1\nlog = at+x? 0 2 5\n") << QByteArray("no gauge");
    QTest::newRow("log command inside another command")
        << QStringList() << QByteArray("gauge = 0 1 0 2 1\nlog = at+state 0 2 5\n")
        << QByteArray("clashes");
    QTest::newRow("log command that starts with another")
        << QStringList() << QByteArray("gauge = 0 1 0 2 1\nlog = HCATONX 0 2 5\n")
        << QByteArray("clashes");
    QTest::newRow("two log commands, one the start of the other")
        << QStringList() << QByteArray("gauge = 0 1 0 2 1\nlog = at+l 0 2 5\nlog = at+l1 0 2 5\n")
        << QByteArray("clashes");
    QTest::newRow("log divider not a power of ten")
        << QStringList() << QByteArray("gauge = 0 1 0 2 1\nlog = at+l 0 2 5 3\n")
        << QByteArray("line 2");
    QTest::newRow("log text with a broken escape")
        << QStringList() << QByteArray("gauge = 0 1 0 2 1\nlog = at+l\\x4 0 2 5\n")
        << QByteArray("line 2");
}

void TestBoardSim::refusesBadSetup()
{
    QFETCH(QStringList, args);
    QFETCH(QByteArray, config);
    QFETCH(QByteArray, message);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    if (!config.isEmpty()) {
        const QString file = dir.filePath(QStringLiteral("board.conf"));
        QVERIFY(WriteText(file, config));
        args << QStringLiteral("--config") << file;
    }
    QProcess sim;
    sim.start(SimProgram(), args);
    QVERIFY(sim.waitForFinished(kSafetyMs));
    QCOMPARE(sim.exitStatus(), QProcess::NormalExit);
    QCOMPARE(sim.exitCode(), 2);
    QCOMPARE(sim.readAllStandardOutput(), QByteArray());
    const QByteArray err = sim.readAllStandardError();
    QVERIFY2(err.contains(message), err.constData());
}

QTEST_GUILESS_MAIN(TestBoardSim)
#include "tst_board_sim.moc"
