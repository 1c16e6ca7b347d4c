// SPDX-License-Identifier: GPL-3.0-or-later
// The board's state in words along a stored layout, and the same frame on the real dashboard;
// the help text along the same layout.
#include "dashboard/card.h"
#include "dashboard/panel.h"
#include "layout/stored_layout.h"
#include "platform/widgets/tag.h"
#include "platform/widgets/tpanel.h"
#include "server/help_text.h"
#include "server/state_words.h"
#include "tests/support/work_folder.h"

#include <QLabel>
#include <QMenu>
#include <QTabWidget>
#include <QTest>

namespace {

const QString kSet = QStringLiteral("ttyUSB0/C000");

// Page 0: an input box (the second lamp inverted, the third unnamed) and an output box without
// a caption; page 1 has no boxes; page 2, without a name, a box of five gauges and one more
// without settings of its own.
const QByteArray kCards = "[ttyUSB0/C000]\r\nCNT=3\r\n"
                          "[ttyUSB0/C000/page0]\r\nname=Dom\r\nGbxCnt=2\r\n"
                          "GbxAddr0=0\r\nGbxType0=0\r\nGbxCaption0=Czujniki\r\n"
                          "GbxAddr1=1\r\nGbxType1=1\r\nGbxCaption1=\r\n"
                          "[ttyUSB0/C000/page1]\r\nname=Pusta\r\nGbxCnt=0\r\n"
                          "[ttyUSB0/C000/page2]\r\nGbxCnt=1\r\n"
                          "GbxAddr0=2\r\nGbxType0=2\r\nGbxCaption0=Pomiary\r\n";

const QByteArray kPanels
    = "[ttyUSB0/C000/page0_Gbx0]\r\nCNT=3\r\n"
      "page0_Gbx0_IN0_name=Drzwi\r\n"
      "page0_Gbx0_IN1_name=Okno\r\npage0_Gbx0_IN1_invert=1\r\n"
      "[ttyUSB0/C000/page0_Gbx1]\r\nCNT=2\r\n"
      "page0_Gbx1_OUT0_name=Pompa\r\npage0_Gbx1_OUT1_name=Grzałka\r\n"
      "[ttyUSB0/C000/page2_Gbx0]\r\nCNT=6\r\n"
      "page2_Gbx0_GAUGE0_name=Temperatura\r\npage2_Gbx0_GAUGE0_subname=salon\r\n"
      "page2_Gbx0_GAUGE0_unit=°C\r\npage2_Gbx0_GAUGE0_div=10\r\n"
      "page2_Gbx0_GAUGE0_cmd1hchart=at+log1h=temperatura\r\n"
      "page2_Gbx0_GAUGE0_cmd12hchart=at+log12h=temperatura\r\n"
      "page2_Gbx0_GAUGE1_name=Ciśnienie\r\npage2_Gbx0_GAUGE1_unit=hPa\r\n"
      "page2_Gbx0_GAUGE1_factor=-5\r\npage2_Gbx0_GAUGE1_cmd1hchart=GETLOG 1\r\n"
      "page2_Gbx0_GAUGE2_name=Poziom\r\npage2_Gbx0_GAUGE2_unit=cm\r\n"
      "page2_Gbx0_GAUGE2_warn_val=80\r\npage2_Gbx0_GAUGE2_warn_enb=1\r\n"
      "page2_Gbx0_GAUGE2_alarm_val=95\r\npage2_Gbx0_GAUGE2_alarm_enb=1\r\n"
      "page2_Gbx0_GAUGE3_name=Kocioł\r\npage2_Gbx0_GAUGE3_unit=°C\r\npage2_Gbx0_GAUGE3_div=10\r\n"
      "page2_Gbx0_GAUGE3_warn_val=80\r\npage2_Gbx0_GAUGE3_warn_enb=1\r\n"
      "page2_Gbx0_GAUGE3_alarm_val=90\r\npage2_Gbx0_GAUGE3_alarm_enb=1\r\n"
      "page2_Gbx0_GAUGE3_cmd12hchart=at+log12h=kociol\r\n"
      "page2_Gbx0_GAUGE5_name=Piwnica\r\n";

// Data bytes of a reply frame: inputs 0x01, outputs 0x02, then six gauge words low byte first:
// 0x80D7 (215, steady), 0x43FA (1018, falling), 85, 0xC39D (925, rising), 7, 0xFFFF.
const QByteArray kFrame("\x01\x02\xD7\x80\xFA\x43\x55\x00\x9D\xC3\x07\x00\xFF\xFF", 14);

QString Words(const QByteArray& frame)
{
    return StateWords(ReadStoredLayout(kSet), kSet,
        reinterpret_cast<const uint8_t*>(frame.constData()), int(frame.size()));
}

}

class TestStateWords : public QObject
{
    Q_OBJECT
private slots:
    void init() { m_folder = std::make_unique<WorkFolder>(); }
    void cleanup() { m_folder.reset(); }

    void words_data();
    void words();
    void sameAsTheDashboard();
    void help_data();
    void help();

private:
    std::unique_ptr<WorkFolder> m_folder;
};

void TestStateWords::words_data()
{
    QTest::addColumn<QByteArray>("cards");
    QTest::addColumn<QByteArray>("panels");
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<QString>("expected");

    QTest::newRow("whole layout")
        << kCards << kPanels << kFrame
        << QStringLiteral("Kivotec: stan płytki\n"
                          "Dom:\n"
                          "- Czujniki: Drzwi: wł.; Okno: wł.; wejście 2: wył.\n"
                          "- Pompa (wyjście 0): wył.; Grzałka (wyjście 1): wł.\n"
                          "Pusta: brak kontrolek\n"
                          "Strona 3:\n"
                          "- Pomiary: Temperatura / salon: 21.5 °C; Ciśnienie: 1013 hPa; "
                          "Poziom: 85 cm (ostrzeżenie); Kocioł: 92.5 °C (alarm); "
                          "page2_Gbx0_GAUGE4: 7; Piwnica: brak odczytu");
    // Three bytes: the first gauge word is cut off. What the frame does not hold is no reading,
    // though the dashboard draws it as 0.
    QTest::newRow("short frame")
        << kCards << kPanels << QByteArray("\x00\xFF\xD7", 3)
        << QStringLiteral("Kivotec: stan płytki\n"
                          "Dom:\n"
                          "- Czujniki: Drzwi: wył.; Okno: wł.; wejście 2: wył.\n"
                          "- Pompa (wyjście 0): wł.; Grzałka (wyjście 1): wł.\n"
                          "Pusta: brak kontrolek\n"
                          "Strona 3:\n"
                          "- Pomiary: Temperatura / salon: brak odczytu; Ciśnienie: brak odczytu; "
                          "Poziom: brak odczytu; Kocioł: brak odczytu; "
                          "page2_Gbx0_GAUGE4: brak odczytu; Piwnica: brak odczytu");
    // One byte: the outputs' byte is missing too.
    QTest::newRow("one byte")
        << kCards << kPanels << QByteArray("\x01", 1)
        << QStringLiteral("Kivotec: stan płytki\n"
                          "Dom:\n"
                          "- Czujniki: Drzwi: wł.; Okno: wł.; wejście 2: wył.\n"
                          "- Pompa (wyjście 0): brak odczytu; Grzałka (wyjście 1): brak odczytu\n"
                          "Pusta: brak kontrolek\n"
                          "Strona 3:\n"
                          "- Pomiary: Temperatura / salon: brak odczytu; Ciśnienie: brak odczytu; "
                          "Poziom: brak odczytu; Kocioł: brak odczytu; "
                          "page2_Gbx0_GAUGE4: brak odczytu; Piwnica: brak odczytu");
    // Seven bytes: two whole gauge words and half of the third.
    QTest::newRow("gauges cut off")
        << kCards << kPanels << kFrame.left(7)
        << QStringLiteral("Kivotec: stan płytki\n"
                          "Dom:\n"
                          "- Czujniki: Drzwi: wł.; Okno: wł.; wejście 2: wył.\n"
                          "- Pompa (wyjście 0): wył.; Grzałka (wyjście 1): wł.\n"
                          "Pusta: brak kontrolek\n"
                          "Strona 3:\n"
                          "- Pomiary: Temperatura / salon: 21.5 °C; Ciśnienie: 1013 hPa; "
                          "Poziom: brak odczytu; Kocioł: brak odczytu; "
                          "page2_Gbx0_GAUGE4: brak odczytu; Piwnica: brak odczytu");
    // A box whose address lies beyond the frame: none of it is read.
    QTest::newRow("box beyond the frame")
        << QByteArray(kCards).replace("GbxAddr1=1", "GbxAddr1=20") << kPanels << kFrame
        << QStringLiteral("Kivotec: stan płytki\n"
                          "Dom:\n"
                          "- Czujniki: Drzwi: wł.; Okno: wł.; wejście 2: wył.\n"
                          "- Pompa (wyjście 0): brak odczytu; Grzałka (wyjście 1): brak odczytu\n"
                          "Pusta: brak kontrolek\n"
                          "Strona 3:\n"
                          "- Pomiary: Temperatura / salon: 21.5 °C; Ciśnienie: 1013 hPa; "
                          "Poziom: 85 cm (ostrzeżenie); Kocioł: 92.5 °C (alarm); "
                          "page2_Gbx0_GAUGE4: 7; Piwnica: brak odczytu");
    QTest::newRow("no Panels.ini") << kCards << QByteArray() << kFrame
                                   << QStringLiteral("Kivotec: stan płytki\n"
                                                     "Dom: brak kontrolek\n"
                                                     "Pusta: brak kontrolek\n"
                                                     "Strona 3: brak kontrolek");
    QTest::newRow("no Cards.ini")
        << QByteArray() << kPanels << kFrame
        << QStringLiteral("Kivotec: płytka odpowiada, ale jej pulpit (ttyUSB0/C000) nie ma stron.");
    QTest::newRow("another set's layout")
        << QByteArray(kCards).replace("ttyUSB0", "ttyUSB1")
        << QByteArray(kPanels).replace("ttyUSB0", "ttyUSB1") << kFrame
        << QStringLiteral("Kivotec: płytka odpowiada, ale jej pulpit (ttyUSB0/C000) nie ma stron.");
}

void TestStateWords::words()
{
    QFETCH(QByteArray, cards);
    QFETCH(QByteArray, panels);
    QFETCH(QByteArray, frame);
    QFETCH(QString, expected);
    if (!cards.isEmpty())
        WriteFile(QStringLiteral("Cards.ini"), cards);
    // UTF-8 with its mark, as the application writes a file with letters Windows-1250 lacks.
    if (!panels.isEmpty())
        WriteFile(QStringLiteral("Panels.ini"), "\xEF\xBB\xBF" + panels);
    QCOMPARE(Words(frame), expected);
}

// What the words say of each panel is what the window shows for the same frame: the gauge's
// value text, its alarm or warning colour, a port's active look.
void TestStateWords::sameAsTheDashboard()
{
    WriteFile(QStringLiteral("Cards.ini"), kCards);
    WriteFile(QStringLiteral("Panels.ini"), "\xEF\xBB\xBF" + kPanels);
    QWidget form;
    auto* tabs = new QTabWidget(&form);
    tabs->setGeometry(0, 0, 668, 385);
    QMenu menu;
    Card card;
    card.Build(tabs, &menu, kSet);
    card.ShowState(reinterpret_cast<const uint8_t*>(kFrame.constData()), int(kFrame.size()));
    const QString words = Words(kFrame);

    int shown = 0;
    for (const auto& page : card.Pages) {
        for (const auto& panel : page->panels) {
            for (const auto& obj : panel->Objs) {
                const TPanel* body = obj->body.get();
                QString said;
                if (obj->valueLabel) {
                    said = obj->nameLabel->text()
                        + (obj->subnameLabel->text().isEmpty()
                                ? QString()
                                : QStringLiteral(" / ") + obj->subnameLabel->text())
                        + QStringLiteral(": ");
                    if (obj->valueLabel->isHidden()) {
                        said += QStringLiteral("brak odczytu");
                    } else {
                        said += obj->valueLabel->text().trimmed();
                        if (!obj->unitLabel->text().isEmpty())
                            said += u' ' + obj->unitLabel->text();
                        if (body->Color() == clRed)
                            said += QStringLiteral(" (alarm)");
                        else if (body->Color() == clYellow)
                            said += QStringLiteral(" (ostrzeżenie)");
                    }
                } else if (!body->Caption().isEmpty()) {
                    said = body->Caption();
                    // An output is named with the number its command takes.
                    if (body->objectName().contains(QStringLiteral("_OUT")))
                        said += QStringLiteral(" (wyjście %1)").arg(tagOf(body));
                    said
                        += body->ParentColor() ? QStringLiteral(": wył.") : QStringLiteral(": wł.");
                } else {
                    continue;
                }
                QVERIFY2(words.contains(said), qPrintable(said + u'|' + words));
                ++shown;
            }
        }
    }
    // Every named panel of the layout was looked at: two lamps, two switches, six gauges.
    QCOMPARE(shown, 10);
}

void TestStateWords::help_data()
{
    QTest::addColumn<QByteArray>("cards");
    QTest::addColumn<QString>("expected");
    // The gauges' chart commands that are log commands, once each; the outputs by number.
    QTest::newRow("stored layout")
        << kCards
        << QStringLiteral("Kivotec: można zapytać o:\n"
                          "stan – stan płytki słowami\n"
                          "at+state? – stan płytki (ramka w base64)\n"
                          "at+log1h=temperatura, at+log12h=temperatura – dziennik: Temperatura / "
                          "salon\n"
                          "at+log12h=kociol – dziennik: Kocioł\n"
                          "z prawem control także:\n"
                          "at+port0=1, at+port0=0 – włącza i wyłącza wyjście 0: Pompa\n"
                          "at+port1=1, at+port1=0 – włącza i wyłącza wyjście 1: Grzałka\n"
                          "pomoc – ta lista");
    QTest::newRow("nothing stored")
        << QByteArray()
        << QStringLiteral("Kivotec: można zapytać o:\n"
                          "stan – stan płytki słowami\n"
                          "at+state? – stan płytki (ramka w base64)\n"
                          "at+log1h=NAZWA, at+log12h=NAZWA – dziennik pomiaru o tej nazwie z "
                          "ostatniej godziny i 12 godzin (nazwy zna płytka)\n"
                          "z prawem control także:\n"
                          "at+portN=1, at+portN=0 – włącza i wyłącza wyjście N (0-7)\n"
                          "pomoc – ta lista");
}

void TestStateWords::help()
{
    QFETCH(QByteArray, cards);
    QFETCH(QString, expected);
    if (!cards.isEmpty())
        WriteFile(QStringLiteral("Cards.ini"), cards);
    WriteFile(QStringLiteral("Panels.ini"), "\xEF\xBB\xBF" + kPanels);
    QCOMPARE(HelpText(ReadStoredLayout(kSet)), expected);
}

QTEST_MAIN(TestStateWords)
#include "tst_state_words.moc"
