// SPDX-License-Identifier: GPL-3.0-or-later
// The main window in serial mode against the simulated board on a pseudo-terminal: opening,
// polling, switching outputs, failures, closing, and the HC-12 radio channel.
#include "dashboard/panel.h"
#include "device/serial_reopen.h"
#include "platform/com_port.h"
#include "platform/widgets/colors.h"
#include "platform/widgets/message_box.h"
#include "platform/widgets/tpanel.h"
#include "tests/support/app_fixture.h"
#include "tests/support/dialog_answer.h"
#include "tests/support/serial_fixture.h"

#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <thread>

namespace {

// A page of eight inputs at byte 0 and eight outputs at byte 1, and a page of gauges at byte 2,
// stored for the set that names the board on the given port and channel.
void WriteDashboard(const QString& set)
{
    const QByteArray s = set.toLocal8Bit();
    WriteFile(QStringLiteral("Cards.ini"),
        "[" + s + "]\r\nCNT=2\r\n[" + s
            + "/page0]\r\nname=Porty\r\nGbxCnt=2\r\nGbxAddr0=0\r\nGbxType0=0\r\n"
              "GbxCaption0=Wejścia\r\nGbxAddr1=1\r\nGbxType1=1\r\nGbxCaption1=Wyjścia\r\n["
            + s + "/page1]\r\nname=Pomiary\r\nGbxCnt=1\r\nGbxAddr0=2\r\nGbxType0=2\r\n");
    WriteFile(QStringLiteral("Panels.ini"),
        "[" + s + "/page0_Gbx0]\r\nCNT=8\r\n[" + s + "/page0_Gbx1]\r\nCNT=8\r\n[" + s
            + "/page1_Gbx0]\r\nCNT=6\r\npage1_Gbx0_GAUGE0_div=10\r\n");
}

void WritePort(const QString& port)
{
    WriteFile(QStringLiteral("configport.ini"), "[Serial]\r\nPort=" + port.toLocal8Bit() + "\r\n");
}

TPanel* Body(TForm1& form, const char* name)
{
    return form.findChild<TPanel*>(QLatin1String(name));
}

// Processor time the whole process takes while the event loop runs for ms.
double CpuSecondsOver(int ms)
{
    const auto now = [] {
        timespec t {};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
        return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
    };
    const double start = now();
    QTest::qWait(ms);
    return now() - start;
}

QString ValueText(TForm1& form, const char* gauge)
{
    auto* label = form.findChild<QLabel*>(QLatin1String(gauge) + QStringLiteral("_VALUE"));
    return label ? label->text().trimmed() : QStringLiteral("<none>");
}

}

class TestSerialMode : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void opensPollsAndSwitchesOutputs();
    void portThatDoesNotExist();
    void silentBoardCountsFailures();
    void muteBoardLooksStaleUntilItAnswers();
    void badCheckByteIsNoFrame();
    void replyInPiecesIsReadWhole_data();
    void replyInPiecesIsReadWhole();
    void boardGoneWhilePolling_data();
    void boardGoneWhilePolling();
    void closingPortStopsReopening_data();
    void closingPortStopsReopening();
    void oversizedSettingsFileSaidOnce();
    void closingWindowClosesPortAndStoresSettings_data();
    void closingWindowClosesPortAndStoresSettings();
    void setupCancelStillStoresSettings();
    void demoFolderShowsLiveDashboard();

    void hc12ChannelAtOpen_data();
    void hc12ChannelAtOpen();
    void hc12ReplyWithoutDigits();
    void hc12ChannelChange();
    void hc12QueryCutShort();
    void hc12MenuToggleIsStored();

private:
    std::unique_ptr<WorkFolder> m_dir;
};

void TestSerialMode::init()
{
    m_dir = std::make_unique<WorkFolder>();
    QVERIFY(m_dir->IsValid());
}

void TestSerialMode::cleanup() { m_dir.reset(); }

void TestSerialMode::opensPollsAndSwitchesOutputs()
{
    BoardSimProcess sim;
    QVERIFY2(sim.Start({ QStringLiteral("--frozen") }), qPrintable(sim.Error()));
    WritePort(sim.Path());
    WriteDashboard(sim.Path() + QStringLiteral("/C000"));
    MessageBoxRecorder boxes;
    App app;
    TForm1& f = *app.form;

    f.SerialMode->trigger();
    QVERIFY(f.Serial->Connected());
    QVERIFY(f.SerialMode->isChecked());
    QVERIFY(!f.XMPPMode->isChecked());
    QVERIFY(!f.MnConnect->menuAction()->isEnabled());
    QVERIFY(f.MnDisconnect->isEnabled());
    QVERIFY(!f.PortCOM->isEnabled());
    QVERIFY(!f.XMPPSetup->isEnabled());
    QVERIFY(!f.HC12Mode->isEnabled());
    QCOMPARE(f.PlSerial->Caption(), QStringLiteral("Połączony"));
    // Without the radio the channel box is filled but stays disabled.
    QVERIFY(!f.CbSelChan->isEnabled());
    QCOMPARE(f.CbSelChan->count(), 100);
    QCOMPARE(f.CbSelChan->itemText(0), QStringLiteral("C001"));
    QCOMPARE(f.CbSelChan->itemText(99), QStringLiteral("C100"));
    QCOMPARE(f.ChannelText, QStringLiteral("C000"));
    QVERIFY(f.Timer1->isActive());
    QCOMPARE(f.PlServer->Caption(), QStringLiteral("Włącz serwer"));
    QVERIFY(f.PlServer->isEnabled());
    QCOMPARE(f.PageControl2->count(), 2);
    QCOMPARE(app.dashboard.SetName, sim.Path() + QStringLiteral("/C000"));

    // The frozen board: input 0 high, no output on, 21.5 rising on the first gauge.
    f.Timer1Timer();
    QVERIFY(boxes.Records().isEmpty());
    QVERIFY(!Body(f, "page0_Gbx0_IN0")->ParentColor());
    QVERIFY(Body(f, "page0_Gbx0_IN1")->ParentColor());
    QVERIFY(Body(f, "page0_Gbx1_OUT3")->ParentColor());
    QCOMPARE(ValueText(f, "page1_Gbx0_GAUGE0"), QStringLiteral("21.5"));

    // A click on output 3 switches it on the board; the answer frame shows at once.
    QTest::mouseClick(Body(f, "page0_Gbx1_OUT3"), Qt::LeftButton);
    // The click runs from the event loop.
    QCoreApplication::processEvents();
    QVERIFY(!Body(f, "page0_Gbx1_OUT3")->ParentColor());
    QCOMPARE(app.dashboard.LastFrame[1], uint8_t(0x08));
    f.Timer1Timer();
    QVERIFY(!Body(f, "page0_Gbx1_OUT3")->ParentColor());
    QTest::mouseClick(Body(f, "page0_Gbx1_OUT3"), Qt::LeftButton);
    // The click runs from the event loop.
    QCoreApplication::processEvents();
    QVERIFY(Body(f, "page0_Gbx1_OUT3")->ParentColor());
    QCOMPARE(app.dashboard.LastFrame[1], uint8_t(0x00));

    f.MnDisconnect->trigger();
    QVERIFY(!f.Serial->Connected());
    QVERIFY(!f.SerialMode->isChecked());
    QCOMPARE(f.PlSerial->Caption(), QStringLiteral("Rozłączony"));
    QVERIFY(f.MnConnect->menuAction()->isEnabled());
    QVERIFY(!f.MnDisconnect->isEnabled());
    QVERIFY(f.PortCOM->isEnabled());
    QVERIFY(f.HC12Mode->isEnabled());
    QVERIFY(!f.Timer1->isActive());
    QCOMPARE(f.CbSelChan->count(), 0);
    QVERIFY(!f.PlServer->isEnabled());
    QCOMPARE(f.PlServer->Caption(), QString());
    QCOMPARE(f.PageControl2->count(), 0);
    QVERIFY(ReadFile(QStringLiteral("configport.ini")).contains(sim.Path().toLocal8Bit()));
    QVERIFY(boxes.Records().isEmpty());
}

void TestSerialMode::portThatDoesNotExist()
{
    const QString port = m_dir->Path() + QStringLiteral("/no-such-port");
    WritePort(port);
    MessageBoxRecorder boxes;
    App app;
    TForm1& f = *app.form;
    f.SerialMode->trigger();

    QCOMPARE(boxes.Records().size(), 1);
    const MessageBoxRecord box = boxes.Records().first();
    QCOMPARE(box.text,
        QStringLiteral("Błąd otwarcia portu '") + port
            + QStringLiteral("'. Wybrany port jest nieprawidłowy lub zajęty."));
    QCOMPARE(box.caption, QStringLiteral("Błąd portu szeregowego"));
    QCOMPARE(box.icon, MbIcon::Warning);
    QCOMPARE(f.PlSerial->Caption(), QStringLiteral("Błąd"));
    QVERIFY(!f.SerialMode->isChecked());
    QVERIFY(f.MnConnect->menuAction()->isEnabled());
    QVERIFY(!f.MnDisconnect->isEnabled());
    QVERIFY(!f.Timer1->isActive());
}

void TestSerialMode::silentBoardCountsFailures()
{
    BoardSimProcess sim;
    QVERIFY2(sim.Start({ QStringLiteral("--silent") }), qPrintable(sim.Error()));
    WritePort(sim.Path());
    MessageBoxRecorder boxes;
    App app;
    TForm1& f = *app.form;
    f.SerialMode->trigger();
    QVERIFY(f.Serial->Connected());
    // The third failure in a row says so in the status bar.
    for (const auto& [count, status] : { std::pair { 1u, "Połączony" }, { 2u, "Połączony" },
             { 3u, "Nie odpowiada" }, { 3u, "Nie odpowiada" } }) {
        f.Timer1Timer();
        QCOMPARE(f.PollFailureCount().Count(), count);
        QCOMPARE(f.PlSerial->Caption(), QString::fromUtf8(status));
    }
    QCOMPARE(f.PlSerial->Color(), clYellow);
    QVERIFY(app.dashboard.Stale());
    // No message, polling goes on, the link stays up.
    QVERIFY(boxes.Records().isEmpty());
    QVERIFY(f.Timer1->isActive());
    QVERIFY(f.SerialMode->isChecked());
}

void TestSerialMode::muteBoardLooksStaleUntilItAnswers()
{
    // Inputs 0x01, outputs 0x00: panel IN0 lit in its green.
    const QByteArray frame = QByteArray::fromHex("02 0100 01");
    ScriptedBoard board;
    QVERIFY(board.IsValid());
    const QByteArray poll = "at+state?";
    board.Run(
        { { poll, { frame } }, { poll, {} }, { poll, {} }, { poll, {} }, { poll, { frame } } });
    WritePort(board.Path());
    WriteDashboard(board.Path() + QStringLiteral("/C000"));
    MessageBoxRecorder boxes;
    App app;
    TForm1& f = *app.form;
    f.show();
    f.SerialMode->trigger();
    TPanel* lamp = Body(f, "page0_Gbx0_IN0");
    QVERIFY(lamp);
    // A pixel of the lamp as the window draws it, graphics effects and all.
    const auto lampPixel
        = [&] { return f.grab().toImage().pixelColor(lamp->mapTo(&f, QPoint(6, 6))); };

    f.Timer1Timer();
    QCOMPARE(f.PollFailureCount().Count(), 0u);
    const QColor lit = lampPixel();
    QVERIFY2(lit.green() > 200 && lit.red() < 60, qPrintable(lit.name()));
    f.Timer1Timer();
    f.Timer1Timer();
    QCOMPARE(f.PlSerial->Caption(), QStringLiteral("Połączony"));
    QVERIFY(!app.dashboard.Stale());

    f.Timer1Timer();
    QCOMPARE(f.PlSerial->Caption(), QStringLiteral("Nie odpowiada"));
    QVERIFY(app.dashboard.Stale());
    // The last values stay, drawn grey.
    QCOMPARE(app.dashboard.LastFrameLength, uint8_t(2));
    QVERIFY(!lamp->ParentColor());
    const QColor grey = lampPixel();
    QVERIFY2(std::abs(grey.red() - grey.green()) < 8 && std::abs(grey.green() - grey.blue()) < 8,
        qPrintable(grey.name()));

    // Both clear by themselves at the next good frame.
    f.Timer1Timer();
    QCOMPARE(f.PollFailureCount().Count(), 0u);
    QCOMPARE(f.PlSerial->Caption(), QStringLiteral("Połączony"));
    QCOMPARE(f.PlSerial->Color(), clLime);
    QVERIFY(!app.dashboard.Stale());
    QCOMPARE(lampPixel(), lit);
    QVERIFY(boxes.Records().isEmpty());
}

void TestSerialMode::badCheckByteIsNoFrame()
{
    BoardSimProcess sim;
    QVERIFY2(sim.Start({ QStringLiteral("--frozen"), QStringLiteral("--bad-check") }),
        qPrintable(sim.Error()));
    WritePort(sim.Path());
    WriteDashboard(sim.Path() + QStringLiteral("/C000"));
    MessageBoxRecorder boxes;
    App app;
    TForm1& f = *app.form;
    f.SerialMode->trigger();
    f.Timer1Timer();
    QCOMPARE(f.PollFailureCount().Count(), 1u);
    QCOMPARE(app.dashboard.LastFrameLength, uint8_t(0));
    QVERIFY(Body(f, "page0_Gbx0_IN0")->ParentColor());
    QVERIFY(boxes.Records().isEmpty());
}

void TestSerialMode::replyInPiecesIsReadWhole_data()
{
    QTest::addColumn<QStringList>("pace");
    QTest::newRow("three pieces 60 ms apart") << QStringList { QStringLiteral("--pieces"),
        QStringLiteral("3"), QStringLiteral("--gap"), QStringLiteral("60") };
    // One byte at a time, as a radio link passes them on: the frame takes far more than 500 ms.
    QTest::newRow("a byte every 50 ms") << QStringList { QStringLiteral("--pieces"),
        QStringLiteral("256"), QStringLiteral("--gap"), QStringLiteral("50") };
    QTest::newRow("first byte 400 ms late, the rest after 500 ms")
        << QStringList { QStringLiteral("--delay"), QStringLiteral("400"),
               QStringLiteral("--pieces"), QStringLiteral("256"), QStringLiteral("--gap"),
               QStringLiteral("20") };
}

void TestSerialMode::replyInPiecesIsReadWhole()
{
    QFETCH(QStringList, pace);
    BoardSimProcess sim;
    QVERIFY2(sim.Start(QStringList { QStringLiteral("--frozen") } + pace), qPrintable(sim.Error()));
    WritePort(sim.Path());
    WriteDashboard(sim.Path() + QStringLiteral("/C000"));
    App app;
    TForm1& f = *app.form;
    f.SerialMode->trigger();
    f.Timer1Timer();
    QCOMPARE(f.PollFailureCount().Count(), 0u);
    QCOMPARE(ValueText(f, "page1_Gbx0_GAUGE0"), QStringLiteral("21.5"));
    QVERIFY(!Body(f, "page0_Gbx0_IN0")->ParentColor());
}

void TestSerialMode::boardGoneWhilePolling_data()
{
    QTest::addColumn<bool>("duringTheWait");
    QTest::newRow("before a poll") << false;
    QTest::newRow("while a poll waits for the answer") << true;
}

void TestSerialMode::boardGoneWhilePolling()
{
    QFETCH(bool, duringTheWait);
    // The link stands for a /dev/serial/by-id/ name: the board comes back under it.
    const QString link = m_dir->Path() + QStringLiteral("/board");
    const QStringList args { QStringLiteral("--frozen"), QStringLiteral("--link"), link };
    // During the wait: the poll and the click are answered, the next poll is held unanswered.
    BoardCommandLog held(m_dir->Path());
    auto sim = std::make_unique<BoardSimProcess>();
    QVERIFY2(sim->Start(
                 duringTheWait ? args + QStringList { "--silent-from", "3" } + held.Args() : args),
        qPrintable(sim->Error()));
    WritePort(link);
    WriteDashboard(link + QStringLiteral("/C000"));
    MessageBoxRecorder boxes;
    App app;
    TForm1& f = *app.form;
    QSignalSpy lost(f.SerialRetry, &SerialReopen::Lost);
    f.SerialMode->trigger();
    // The polls are the test's own until the one the board goes away in: a tick of the timer
    // meanwhile would be one command more.
    f.Timer1->stop();
    f.Timer1Timer();
    QCOMPARE(f.PollFailureCount().Count(), 0u);
    // Output 3 switched on: a frame from this board says so, one from a board just started not.
    QTest::mouseClick(Body(f, "page0_Gbx1_OUT3"), Qt::LeftButton);
    QCoreApplication::processEvents();
    QCOMPARE(app.dashboard.LastFrame[1], uint8_t(0x08));

    f.Timer1->start();
    if (duringTheWait) {
        // The poll blocks this thread, so the kill comes from another one, once the board holds
        // the poll's command.
        const pid_t pid = pid_t(sim->Pid());
        std::thread killer([pid, &held]() {
            if (held.WaitForLines(3))
                ::kill(pid, SIGKILL);
        });
        f.Timer1Timer();
        killer.join();
    } else {
        sim->Kill();
        f.Timer1Timer();
    }
    sim.reset();
    // Gone with it, as udev removes a /dev/serial/by-id/ link: one left behind would lead
    // to whatever terminal takes its old number next.
    QFile::remove(link);
    // Said once: in the failed poll's box and on the status bar; the port is let go of, the
    // mode stays.
    QTRY_COMPARE_WITH_TIMEOUT(boxes.Records().size(), 1, kSerialSafetyMs);
    QCOMPARE(boxes.Records().first().text,
        QStringLiteral("Wystąpił błąd komunikacji z urządzeniem na porcie ") + link);
    QCOMPARE(boxes.Records().first().caption, QStringLiteral("Błąd komunikacji"));
    QCOMPARE(boxes.Records().first().icon, MbIcon::Warning);
    // It stays open while the port is away, and nothing waits for its answer.
    QCOMPARE(boxes.OpenTexts(), boxes.Texts());
    QCOMPARE(lost.size(), 1);
    QCOMPARE(f.PlSerial->Caption(), QStringLiteral("Odłączony"));
    QCOMPARE(f.PlSerial->Color(), clRed);
    QCOMPARE(f.PlSerial->toolTip(),
        QStringLiteral("Port ") + link
            + QStringLiteral(" odłączony, ponawiam otwarcie co 2 s. „Rozłącz” kończy próby."));
    QVERIFY(!f.Serial->Connected());
    QVERIFY(!f.Timer1->isActive());
    QVERIFY(f.SerialMode->isChecked());
    QVERIFY(f.MnDisconnect->isEnabled());
    // The last values stay, drawn grey, as for a board that does not answer.
    QVERIFY(app.dashboard.Stale());
    QVERIFY(!Body(f, "page0_Gbx1_OUT3")->ParentColor());
    // A poll started meanwhile, a click and some attempts later: still the one report. The
    // window idles meanwhile (a hung-up line once kept a whole core busy).
    f.StartPolling();
    QTest::mouseClick(Body(f, "page0_Gbx1_OUT3"), Qt::LeftButton);
    const double busy = CpuSecondsOver(2 * SerialReopen::RetryMs + 500);
    QVERIFY2(busy < 0.3, qPrintable(QString::number(busy)));
    QCOMPARE(lost.size(), 1);
    QCOMPARE(boxes.Records().size(), 1);
    QCOMPARE(f.PlSerial->Caption(), QStringLiteral("Odłączony"));

    // Plugged in again under the same name: opened and polled without a click, and the board's
    // own frame (output 3 off) replaces the grey one.
    const QString log = m_dir->Path() + QStringLiteral("/commands.log");
    sim = std::make_unique<BoardSimProcess>();
    QVERIFY2(
        sim->Start(args + QStringList { QStringLiteral("--log"), log }), qPrintable(sim->Error()));
    QTRY_VERIFY_WITH_TIMEOUT(
        !app.dashboard.Stale() && ReadFile(log).contains("at+state?"), kSerialSafetyMs);
    QVERIFY(f.Serial->Connected());
    QCOMPARE(f.PlSerial->Caption(), QStringLiteral("Połączony"));
    QCOMPARE(f.PlSerial->toolTip(), QString());
    QVERIFY(f.Timer1->isActive());
    QCOMPARE(app.dashboard.LastFrame[1], uint8_t(0x00));
    QVERIFY(Body(f, "page0_Gbx1_OUT3")->ParentColor());
    QVERIFY(!f.PortCOM->isEnabled());
    QVERIFY2(boxes.Records().size() == 1, qPrintable(boxes.Texts().join(u'|')));
    // What the box said is no longer so: it has closed by itself.
    QCOMPARE(boxes.OpenTexts(), QStringList());
}

void TestSerialMode::closingPortStopsReopening_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("Rozłącz") << "disconnect";
    QTest::newRow("window closed") << "close";
    QTest::newRow("another port chosen") << "port";
}

// While the port is being waited for, the user gives it up: no attempt follows, not even when
// the board is back.
void TestSerialMode::closingPortStopsReopening()
{
    QFETCH(QString, how);
    const QString link = m_dir->Path() + QStringLiteral("/board");
    const QStringList args { QStringLiteral("--frozen"), QStringLiteral("--link"), link };
    auto sim = std::make_unique<BoardSimProcess>();
    QVERIFY2(sim->Start(args), qPrintable(sim->Error()));
    WritePort(link);
    MessageBoxRecorder boxes;
    App app;
    TForm1& f = *app.form;
    f.SerialMode->trigger();
    sim->Kill();
    sim.reset();
    QFile::remove(link);
    f.Timer1Timer();
    QCOMPARE(f.PlSerial->Caption(), QStringLiteral("Odłączony"));
    QTRY_COMPARE_WITH_TIMEOUT(boxes.Records().size(), 1, kSerialSafetyMs);
    // The adapter may come back under another name: the port can be chosen meanwhile.
    QVERIFY(f.PortCOM->isEnabled());

    const QString other = m_dir->Path() + QStringLiteral("/other-board");
    if (how == QStringLiteral("disconnect")) {
        f.MnDisconnect->trigger();
    } else if (how == QStringLiteral("close")) {
        f.close();
    } else {
        WithDialog([&] { f.PortCOM->trigger(); },
            [&other](QWidget& dialog) {
                auto* port = dialog.findChild<QComboBox*>(QStringLiteral("CbPort"));
                QVERIFY(port);
                port->setEditText(other);
                auto* ok = dialog.findChild<QPushButton*>(QStringLiteral("BtnOK"));
                QVERIFY(ok);
                ok->click();
            });
        QCOMPARE(f.Serial->Port(), other);
    }
    QCOMPARE(f.PlSerial->Caption(), QStringLiteral("Rozłączony"));
    QCOMPARE(f.PlSerial->toolTip(), QString());
    QVERIFY(!f.SerialMode->isChecked());
    QVERIFY(f.MnConnect->menuAction()->isEnabled());
    QVERIFY(!f.MnDisconnect->isEnabled());
    QCOMPARE(f.PageControl2->count(), 0);

    // Both names there again: neither is opened.
    const QString log = m_dir->Path() + QStringLiteral("/commands.log");
    sim = std::make_unique<BoardSimProcess>();
    QVERIFY2(
        sim->Start(args + QStringList { QStringLiteral("--log"), log }), qPrintable(sim->Error()));
    QVERIFY(QFile::link(link, other));
    // Nothing is left to open either: the looks every RetryMs have ended with the mode.
    QVERIFY(!f.SerialRetry->Watching());
    QCoreApplication::processEvents();
    QVERIFY(!f.Serial->Connected());
    QVERIFY(!f.Timer1->isActive());
    QCOMPARE(f.PlSerial->Caption(), QStringLiteral("Rozłączony"));
    QCOMPARE(ReadFile(log), QByteArray());
    // Only the loss's own box.
    QVERIFY2(boxes.Records().size() == 1, qPrintable(boxes.Texts().join(u'|')));
}

void TestSerialMode::oversizedSettingsFileSaidOnce()
{
    BoardSimProcess sim;
    QVERIFY2(sim.Start({ QStringLiteral("--frozen") }), qPrintable(sim.Error()));
    WritePort(sim.Path());
    WriteDashboard(sim.Path() + QStringLiteral("/C000"));
    // The panels' settings with 17 MB of comment after them.
    WriteFile(QStringLiteral("Panels.ini"),
        ReadFile(QStringLiteral("Panels.ini")) + ";" + QByteArray(17 * 1000 * 1000, '-') + "\r\n");
    MessageBoxRecorder boxes;
    App app;
    TForm1& f = *app.form;
    f.SerialMode->trigger();
    for (int poll = 0; poll < 3; ++poll)
        f.Timer1Timer();
    QTRY_COMPARE_WITH_TIMEOUT(boxes.Records().size(), 1, kSerialSafetyMs);
    // One poll more; its box, were there one, is opened at zero time after it, before a zero-time
    // call queued later.
    f.Timer1Timer();
    bool queuedAfter = false;
    QTimer::singleShot(0, &f, [&queuedAfter] { queuedAfter = true; });
    QTRY_VERIFY_WITH_TIMEOUT(queuedAfter, kSerialSafetyMs);
    QCOMPARE(boxes.Records().size(), 1);
    QCOMPARE(boxes.Records().first().text,
        QStringLiteral("Plik ustawień Panels.ini jest większy niż 16 MB, więc nie zostanie "
                       "wczytany ani zmieniony. Zmniejsz go lub usuń."));
    QCOMPARE(boxes.Records().first().caption, QStringLiteral("Błąd pliku ustawień"));
    // The pages are there, their panels are not; polling goes on.
    QCOMPARE(f.PageControl2->count(), 2);
    QVERIFY(!Body(f, "page0_Gbx0_IN0"));
    QCOMPARE(f.PollFailureCount().Count(), 0u);
    QVERIFY(f.Timer1->isActive());
}

void TestSerialMode::closingWindowClosesPortAndStoresSettings_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("the window's close button") << "close";
    QTest::newRow("Połączenie > Zakończ") << "menu";
}

void TestSerialMode::closingWindowClosesPortAndStoresSettings()
{
    QFETCH(QString, how);
    BoardSimProcess sim;
    QVERIFY2(sim.Start({ QStringLiteral("--frozen") }), qPrintable(sim.Error()));
    WriteFile(QStringLiteral("configport.ini"),
        "; chosen by hand\r\n[Serial]\r\nPort=" + sim.Path().toLocal8Bit()
            + "\r\nBaudRate=19200\r\n");
    App app;
    TForm1& f = *app.form;
    f.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f));
    f.SerialMode->trigger();
    QVERIFY(f.Serial->Connected());
    if (how == QStringLiteral("close"))
        f.close();
    else
        f.MnExit->trigger();
    QVERIFY(!f.isVisible());
    QVERIFY(!f.Serial->Connected());
    QVERIFY(!f.SerialMode->isChecked());
    // Closed where it opened: the window's place is not written.
    QVERIFY(!QFile::exists(QStringLiteral("Konfiguracja.ini")));
    const QByteArray stored = ReadFile(QStringLiteral("configport.ini"));
    QVERIFY(stored.startsWith("; chosen by hand"));
    QVERIFY(stored.contains("BaudRate=19200"));
    QVERIFY(stored.contains("FlowControl=None"));
}

void TestSerialMode::setupCancelStillStoresSettings()
{
    WritePort(QStringLiteral("ttyUSB7"));
    App app;
    TForm1& f = *app.form;
    WithDialog([&] { f.PortCOM->trigger(); },
        [](QWidget& dialog) {
            QCOMPARE(dialog.windowTitle(), QStringLiteral("Setup"));
            auto* cancel = dialog.findChild<QPushButton*>(QStringLiteral("BtnCancel"));
            QVERIFY(cancel);
            cancel->click();
        });
    const QByteArray stored = ReadFile(QStringLiteral("configport.ini"));
    QVERIFY(stored.contains("Port=ttyUSB7"));
    QVERIFY(stored.contains("BaudRate=9600"));
    QCOMPARE(f.LbCon->text(), QStringLiteral("ttyUSB7"));
}

// What the start command prepares for a new user: the demo files and the simulated board.
void TestSerialMode::demoFolderShowsLiveDashboard()
{
    const QString board = m_dir->Path() + QStringLiteral("/demo-board");
    QProcess make;
    make.start(QStringLiteral(KIVOTEC_SOURCE_DIR "/scripts/make-demo-folder.sh"),
        { m_dir->Path(), board });
    QVERIFY(make.waitForFinished(kSerialSafetyMs));
    QCOMPARE(make.exitCode(), 0);
    BoardSimProcess sim;
    QVERIFY2(sim.Start({ QStringLiteral("--link"), board }), qPrintable(sim.Error()));
    MessageBoxRecorder boxes;
    App app;
    TForm1& f = *app.form;
    // Wider than its label: the end of the name, the whole path in the tooltip.
    QVERIFY2(f.LbCon->text().startsWith(QChar(0x2026))
            && QStringLiteral("demo-board").endsWith(f.LbCon->text().mid(1)),
        qPrintable(f.LbCon->text()));
    QCOMPARE(f.LbCon->toolTip(), board);
    f.SerialMode->trigger();
    QVERIFY(f.Serial->Connected());
    QCOMPARE(f.PageControl2->count(), 2);
    QCOMPARE(f.PageControl2->tabText(0), QStringLiteral("Wejścia i wyjścia"));
    QCOMPARE(f.PageControl2->tabText(1), QStringLiteral("Pomiary"));
    f.Timer1Timer();
    QVERIFY(boxes.Records().isEmpty());
    QCOMPARE(f.PollFailureCount().Count(), 0u);
    QCOMPARE(Body(f, "page0_Gbx1_OUT2")->Caption(), QStringLiteral("Pompa"));
    // The boiler runs above its alarm threshold of 90; the sensor in the cellar sends no value.
    QCOMPARE(Body(f, "page1_Gbx0_GAUGE4")->Color(), TColor(clRed));
    QVERIFY(Body(f, "page1_Gbx0_GAUGE5")->ParentColor());
    QCOMPARE(ValueText(f, "page1_Gbx0_GAUGE2"), QStringLiteral("1013"));
    auto* unit = f.findChild<QLabel*>(QStringLiteral("page1_Gbx0_GAUGE0_UNIT"));
    QVERIFY(unit);
    QCOMPARE(unit->text(), QStringLiteral("°C"));
    // A second run of the script keeps what the user changed.
    WriteFile(QStringLiteral("Cards.ini"), "[mine]\r\nCNT=1\r\n");
    make.start(QStringLiteral(KIVOTEC_SOURCE_DIR "/scripts/make-demo-folder.sh"),
        { m_dir->Path(), board });
    QVERIFY(make.waitForFinished(kSerialSafetyMs));
    QCOMPARE(ReadFile(QStringLiteral("Cards.ini")), QByteArray("[mine]\r\nCNT=1\r\n"));
}

void TestSerialMode::hc12ChannelAtOpen_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("channel");
    QTest::addColumn<int>("selected");
    QTest::addColumn<bool>("polling");
    QTest::newRow("module on channel 12")
        << QStringList { QStringLiteral("--channel"), QStringLiteral("12") } << "C012" << 11
        << true;
    QTest::newRow("plain cable, HCATON unanswered")
        << QStringList { QStringLiteral("--no-hc12") } << "C000" << -1 << false;
}

void TestSerialMode::hc12ChannelAtOpen()
{
    QFETCH(QStringList, options);
    QFETCH(QString, channel);
    QFETCH(int, selected);
    QFETCH(bool, polling);
    BoardSimProcess sim;
    const QString log = m_dir->Path() + QStringLiteral("/commands.log");
    QVERIFY2(sim.Start(QStringList { QStringLiteral("--frozen"), QStringLiteral("--log"), log }
                 + options),
        qPrintable(sim.Error()));
    WritePort(sim.Path());
    WriteFile(QStringLiteral("Konfiguracja.ini"), "[Main]\r\nHC12Mode=1\r\n");
    WriteDashboard(sim.Path() + QLatin1Char('/') + channel);
    MessageBoxRecorder boxes;
    App app;
    TForm1& f = *app.form;
    f.SerialMode->trigger();

    QVERIFY(f.Serial->Connected());
    QVERIFY(f.CbSelChan->isEnabled());
    QCOMPARE(f.ChannelText, channel);
    QCOMPARE(f.CbSelChan->currentIndex(), selected);
    QCOMPARE(f.Timer1->isActive(), polling);
    QCOMPARE(app.dashboard.SetName, sim.Path() + QLatin1Char('/') + channel);
    QCOMPARE(f.PageControl2->count(), 2);
    // Selecting the channel the module named is no change of channel.
    const QByteArray commands = ReadFile(log);
    QVERIFY2(commands.startsWith("HCATON\n"), commands.constData());
    QVERIFY2(!commands.contains("AT+C"), commands.constData());
    QVERIFY(boxes.Records().isEmpty());
}

void TestSerialMode::hc12ReplyWithoutDigits()
{
    ScriptedBoard board;
    QVERIFY(board.IsValid());
    board.Run({ { "HCATON", { "OK\r\n" } }, { "AT+RC\r\n", { "OK+RC\r\n" } },
        { "HCATOFF", { "OK\r\n" } } });
    WritePort(board.Path());
    WriteFile(QStringLiteral("Konfiguracja.ini"), "[Main]\r\nHC12Mode=1\r\n");
    App app;
    TForm1& f = *app.form;
    f.SerialMode->trigger();
    QCOMPARE(f.ChannelText, QStringLiteral("C000"));
    QCOMPARE(f.CbSelChan->currentIndex(), -1);
    QVERIFY(f.Timer1->isActive());
    QCOMPARE(board.Received(), QByteArray("HCATONAT+RC\r\nHCATOFF"));
}

void TestSerialMode::hc12ChannelChange()
{
    BoardSimProcess sim;
    QVERIFY2(
        sim.Start({ QStringLiteral("--frozen"), QStringLiteral("--channel"), QStringLiteral("1") }),
        qPrintable(sim.Error()));
    WritePort(sim.Path());
    WriteFile(QStringLiteral("Konfiguracja.ini"), "[Main]\r\nHC12Mode=1\r\n");
    WriteDashboard(sim.Path() + QStringLiteral("/C005"));
    MessageBoxRecorder boxes;
    App app;
    TForm1& f = *app.form;
    f.SerialMode->trigger();
    QCOMPARE(f.ChannelText, QStringLiteral("C001"));
    QCOMPARE(f.PageControl2->count(), 0);

    f.CbSelChan->setCurrentIndex(4);
    emit f.CbSelChan->activated(4);
    QCOMPARE(boxes.Records().size(), 1);
    QCOMPARE(boxes.Records().first().kind, MbKind::ShowMessage);
    QCOMPARE(boxes.Records().first().text,
        QStringLiteral("Ustawiono kanał C005 w module komunikacji bezprzewodowej - HC12"));
    QCOMPARE(f.ChannelText, QStringLiteral("C005"));
    QVERIFY(f.Timer1->isActive());
    QCOMPARE(app.dashboard.SetName, sim.Path() + QStringLiteral("/C005"));
    QCOMPARE(f.PageControl2->count(), 2);
    // The module keeps the channel: the next open reads it back.
    f.MnDisconnect->trigger();
    f.SerialMode->trigger();
    QCOMPARE(f.ChannelText, QStringLiteral("C005"));
}

// The board goes while the window asks the module for its channel: handled as an unplug, and the
// channel asked again once the board is back (under the same name).
void TestSerialMode::hc12QueryCutShort()
{
    const QString link = m_dir->Path() + QStringLiteral("/board");
    const QStringList args { QStringLiteral("--frozen"), QStringLiteral("--link"), link };
    // It holds the first command, HCATON, unanswered.
    BoardCommandLog held(m_dir->Path());
    auto sim = std::make_unique<BoardSimProcess>();
    QVERIFY2(sim->Start(args + QStringList { QStringLiteral("--silent") } + held.Args()),
        qPrintable(sim->Error()));
    WritePort(link);
    WriteFile(QStringLiteral("Konfiguracja.ini"), "[Main]\r\nHC12Mode=1\r\n");
    WriteDashboard(link + QStringLiteral("/C012"));
    MessageBoxRecorder boxes;
    App app;
    TForm1& f = *app.form;
    QSignalSpy lost(f.SerialRetry, &SerialReopen::Lost);
    // The query blocks this thread, so the kill comes from another one, once the board holds
    // the module's first command.
    const pid_t pid = pid_t(sim->Pid());
    std::thread killer([pid, &held]() {
        if (held.WaitForLines(1))
            ::kill(pid, SIGKILL);
    });
    f.SerialMode->trigger();
    killer.join();
    sim.reset();
    QFile::remove(link);
    QTRY_COMPARE_WITH_TIMEOUT(boxes.Records().size(), 1, kSerialSafetyMs);
    QCOMPARE(boxes.Records().first().caption, QStringLiteral("Błąd komunikacji"));
    QCOMPARE(lost.size(), 1);
    QVERIFY(f.SerialMode->isChecked());
    QVERIFY(!f.Serial->Connected());
    QCOMPARE(f.PlSerial->Caption(), QStringLiteral("Odłączony"));
    QVERIFY(!f.CbSelChan->isEnabled());
    QCOMPARE(f.ChannelText, QStringLiteral("C000"));
    QCOMPARE(f.PageControl2->count(), 0);

    // Back with the module on channel 12: its dashboard, and polling.
    sim = std::make_unique<BoardSimProcess>();
    QVERIFY2(sim->Start(args + QStringList { QStringLiteral("--channel"), QStringLiteral("12") }),
        qPrintable(sim->Error()));
    QTRY_COMPARE_WITH_TIMEOUT(f.ChannelText, QStringLiteral("C012"), kSerialSafetyMs);
    QTRY_VERIFY_WITH_TIMEOUT(app.dashboard.LastFrameLength > 0, kSerialSafetyMs);
    QCOMPARE(f.PlSerial->Caption(), QStringLiteral("Połączony"));
    QVERIFY(f.CbSelChan->isEnabled());
    QCOMPARE(f.CbSelChan->currentIndex(), 11);
    QCOMPARE(app.dashboard.SetName, link + QStringLiteral("/C012"));
    QCOMPARE(f.PageControl2->count(), 2);
    QCOMPARE(ValueText(f, "page1_Gbx0_GAUGE0"), QStringLiteral("21.5"));
    QVERIFY2(boxes.Records().size() == 1, qPrintable(boxes.Texts().join(u'|')));
}

void TestSerialMode::hc12MenuToggleIsStored()
{
    App app;
    TForm1& f = *app.form;
    QVERIFY(!f.HC12Mode->isChecked());
    f.HC12Mode->trigger();
    QVERIFY(f.HC12Mode->isChecked());
    QVERIFY(ReadFile(QStringLiteral("Konfiguracja.ini")).contains("HC12Mode=1"));
    f.HC12Mode->trigger();
    QVERIFY(!f.HC12Mode->isChecked());
    QVERIFY(ReadFile(QStringLiteral("Konfiguracja.ini")).contains("HC12Mode=0"));
}

QTEST_MAIN(TestSerialMode)
#include "tst_serial_mode.moc"
