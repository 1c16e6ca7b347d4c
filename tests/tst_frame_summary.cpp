// SPDX-License-Identifier: GPL-3.0-or-later
// A board's state in one short line along its stored dashboard: the gauges with their units and
// levels, the outputs that are on, what a short frame does not hold.
#include "layout/frame_summary.h"
#include "layout/stored_layout.h"
#include "tests/support/work_folder.h"

#include <QTest>

namespace {

const QString kSet = QStringLiteral("bob@localhost/Serwer/pc/ttyUSB0/C000");

// Page 0: inputs and a box of two outputs; page 1 is empty; page 2 holds five gauges with
// settings and a sixth without (it goes by its body name).
const QByteArray kCards
    = "[bob@localhost/Serwer/pc/ttyUSB0/C000]\r\nCNT=3\r\n"
      "[bob@localhost/Serwer/pc/ttyUSB0/C000/page0]\r\nname=Dom\r\nGbxCnt=2\r\n"
      "GbxAddr0=0\r\nGbxType0=0\r\nGbxCaption0=Czujniki\r\n"
      "GbxAddr1=1\r\nGbxType1=1\r\nGbxCaption1=\r\n"
      "[bob@localhost/Serwer/pc/ttyUSB0/C000/page1]\r\nname=Pusta\r\nGbxCnt=0\r\n"
      "[bob@localhost/Serwer/pc/ttyUSB0/C000/page2]\r\nGbxCnt=1\r\n"
      "GbxAddr0=2\r\nGbxType0=2\r\nGbxCaption0=Pomiary\r\n";

const QByteArray kPanels
    = "[bob@localhost/Serwer/pc/ttyUSB0/C000/page0_Gbx0]\r\nCNT=2\r\n"
      "page0_Gbx0_IN0_name=Drzwi\r\npage0_Gbx0_IN1_name=Okno\r\n"
      "[bob@localhost/Serwer/pc/ttyUSB0/C000/page0_Gbx1]\r\nCNT=2\r\n"
      "page0_Gbx1_OUT0_name=Pompa\r\npage0_Gbx1_OUT1_name=Grzałka\r\n"
      "[bob@localhost/Serwer/pc/ttyUSB0/C000/page2_Gbx0]\r\nCNT=6\r\n"
      "page2_Gbx0_GAUGE0_name=Temperatura\r\npage2_Gbx0_GAUGE0_subname=salon\r\n"
      "page2_Gbx0_GAUGE0_unit=°C\r\npage2_Gbx0_GAUGE0_div=10\r\n"
      "page2_Gbx0_GAUGE1_name=Ciśnienie\r\npage2_Gbx0_GAUGE1_unit=hPa\r\n"
      "page2_Gbx0_GAUGE1_factor=-5\r\n"
      "page2_Gbx0_GAUGE2_name=Poziom\r\npage2_Gbx0_GAUGE2_unit=cm\r\n"
      "page2_Gbx0_GAUGE2_warn_val=80\r\npage2_Gbx0_GAUGE2_warn_enb=1\r\n"
      "page2_Gbx0_GAUGE2_alarm_val=95\r\npage2_Gbx0_GAUGE2_alarm_enb=1\r\n"
      "page2_Gbx0_GAUGE3_name=Kocioł\r\npage2_Gbx0_GAUGE3_unit=°C\r\npage2_Gbx0_GAUGE3_div=10\r\n"
      "page2_Gbx0_GAUGE3_warn_val=80\r\npage2_Gbx0_GAUGE3_warn_enb=1\r\n"
      "page2_Gbx0_GAUGE3_alarm_val=90\r\npage2_Gbx0_GAUGE3_alarm_enb=1\r\n"
      "page2_Gbx0_GAUGE5_name=Piwnica\r\n";

// One page, one box of three outputs at byte 0: the first inverted and unnamed, the third
// unnamed.
const QByteArray kOutputsCards = "[bob@localhost/Serwer/pc/ttyUSB0/C000]\r\nCNT=1\r\n"
                                 "[bob@localhost/Serwer/pc/ttyUSB0/C000/page0]\r\nGbxCnt=1\r\n"
                                 "GbxAddr0=0\r\nGbxType0=1\r\n";
const QByteArray kOutputsPanels = "[bob@localhost/Serwer/pc/ttyUSB0/C000/page0_Gbx0]\r\nCNT=3\r\n"
                                  "page0_Gbx0_OUT0_invert=1\r\npage0_Gbx0_OUT1_name=Syrena\r\n";

// Inputs 0x01, outputs 0x02, then six gauge words low byte first: 0x80D7 (215, steady), 0x43FA
// (1018, falling), 85, 0xC39D (925, rising), 7, 0xFFFF.
const QByteArray kFrame("\x01\x02\xD7\x80\xFA\x43\x55\x00\x9D\xC3\x07\x00\xFF\xFF", 14);

// Levels as letters, one a part: n normal, w warning, a alarm.
QString Levels(const FrameSummary& s)
{
    QString levels;
    for (const SummaryPart& part : s.parts)
        levels += part.level == SummaryLevel::Alarm ? u'a'
            : part.level == SummaryLevel::Warning   ? u'w'
                                                    : u'n';
    return levels;
}

}

class TestFrameSummary : public QObject
{
    Q_OBJECT
private slots:
    void init() { m_folder = std::make_unique<WorkFolder>(); }
    void cleanup() { m_folder.reset(); }

    void summary_data();
    void summary();

private:
    std::unique_ptr<WorkFolder> m_folder;
};

void TestFrameSummary::summary_data()
{
    QTest::addColumn<QByteArray>("cards");
    QTest::addColumn<QByteArray>("panels");
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("levels");
    QTest::addColumn<QStringList>("alarms");

    // 85 cm is past the warning's 80 and short of the alarm's 95; 92.5 °C is past 90.
    QTest::newRow("whole layout")
        << kCards << kPanels << kFrame
        << QStringLiteral("Temperatura salon 21.5 °C; Ciśnienie 1013 hPa; Poziom 85 cm; "
                          "Kocioł 92.5 °C; page2_Gbx0_GAUGE4 7; Piwnica —; wł.: Grzałka")
        << "nnwannn" << QStringList { "page2_Gbx0_GAUGE3" };
    QTest::newRow("outputs off")
        << kCards << kPanels << QByteArray("\x00\x00", 2) + kFrame.mid(2)
        << QStringLiteral("Temperatura salon 21.5 °C; Ciśnienie 1013 hPa; Poziom 85 cm; "
                          "Kocioł 92.5 °C; page2_Gbx0_GAUGE4 7; Piwnica —")
        << "nnwann" << QStringList { "page2_Gbx0_GAUGE3" };
    // What the frame does not hold is no reading, though the dashboard draws it as 0.
    QTest::newRow("short frame") << kCards << kPanels << QByteArray("\x00\xFF\xD7", 3)
                                 << QStringLiteral(
                                        "Temperatura salon —; Ciśnienie —; Poziom —; Kocioł —; "
                                        "page2_Gbx0_GAUGE4 —; Piwnica —; wł.: Pompa, Grzałka")
                                 << "nnnnnnn" << QStringList();
    QTest::newRow("no outputs' byte")
        << kCards << kPanels << QByteArray("\x01", 1)
        << QStringLiteral("Temperatura salon —; Ciśnienie —; Poziom —; Kocioł —; "
                          "page2_Gbx0_GAUGE4 —; Piwnica —")
        << "nnnnnn" << QStringList();
    QTest::newRow("gauges cut off")
        << kCards << kPanels << kFrame.left(7)
        << QStringLiteral("Temperatura salon 21.5 °C; Ciśnienie 1013 hPa; Poziom —; Kocioł —; "
                          "page2_Gbx0_GAUGE4 —; Piwnica —; wł.: Grzałka")
        << "nnnnnnn" << QStringList();
    // Bit 0 clear: the inverted first output is on; an unnamed one goes by its number.
    QTest::newRow("inverted and unnamed outputs")
        << kOutputsCards << kOutputsPanels << QByteArray("\x02", 1)
        << QStringLiteral("wł.: wyjście 0, Syrena") << "n" << QStringList();
    QTest::newRow("all bits set, the inverted one off")
        << kOutputsCards << kOutputsPanels << QByteArray("\x07", 1)
        << QStringLiteral("wł.: Syrena, wyjście 2") << "n" << QStringList();
    QTest::newRow("no stored dashboard")
        << QByteArray() << QByteArray() << kFrame << QString() << QString() << QStringList();
}

void TestFrameSummary::summary()
{
    QFETCH(QByteArray, cards);
    QFETCH(QByteArray, panels);
    QFETCH(QByteArray, frame);
    QFETCH(QString, text);
    QFETCH(QString, levels);
    QFETCH(QStringList, alarms);
    WriteFile(QStringLiteral("Cards.ini"), cards);
    WriteFile(QStringLiteral("Panels.ini"), panels);
    const FrameSummary s = SummarizeFrame(ReadStoredLayout(kSet),
        reinterpret_cast<const uint8_t*>(frame.constData()), int(frame.size()));
    QCOMPARE(SummaryText(s), text);
    QCOMPARE(Levels(s), levels);
    QCOMPARE(AlarmKeys(s), alarms);
    QCOMPARE(WorstLevel(s),
        alarms.isEmpty() ? (levels.contains(u'w') ? SummaryLevel::Warning : SummaryLevel::Normal)
                         : SummaryLevel::Alarm);
}

QTEST_GUILESS_MAIN(TestFrameSummary)
#include "tst_frame_summary.moc"
