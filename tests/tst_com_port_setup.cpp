// SPDX-License-Identifier: GPL-3.0-or-later
// The serial setup dialog: its six lists, the values it hands back, a typed path, and "OK" and
// "Cancel" on the port.
#include "platform/com_port.h"
#include "platform/widgets/com_port_setup.h"
#include "tests/support/dialog_answer.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>

namespace {

QComboBox* List(QWidget& dialog, const char* name)
{
    return dialog.findChild<QComboBox*>(QString::fromLatin1(name));
}

QStringList Items(QComboBox* box)
{
    QStringList items;
    for (int i = 0; i < box->count(); ++i)
        items << box->itemText(i);
    return items;
}

// Shows the setup dialog for port and answers it as a person would: choose, then the button.
bool ShowAnswered(ComPort& port, const char* button, const std::function<void(QWidget&)>& choose)
{
    bool accepted = false;
    WithDialog([&] { accepted = ShowComPortSetup(port); },
        [&](QWidget& dialog) {
            choose(dialog);
            auto* b = dialog.findChild<QPushButton*>(QString::fromLatin1(button));
            QVERIFY(b);
            QTest::mouseClick(b, Qt::LeftButton);
        });
    return accepted;
}

} // namespace

class TestComPortSetup : public QObject
{
    Q_OBJECT
private slots:
    void listsAndTheirItems();
    void choicesComeBack_data();
    void choicesComeBack();
    void okAppliesToThePort();
    void cancelChangesNothing();
    void customRateChosen();
    void usedPortsStayInTheList();
    void sizeDoesNotFollowThePort();
};

void TestComPortSetup::listsAndTheirItems()
{
    ComPortSettings s;
    s.Port = QStringLiteral("/dev/pts/77");
    ComPortSetup dialog(s);
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Setup"));
    QStringList labels;
    for (QLabel* l : dialog.findChildren<QLabel*>())
        labels << l->text();
    QCOMPARE(labels,
        (QStringList { "Port", "Baud rate", "Data bits", "Stop bits", "Parity", "Flow control" }));
    QCOMPARE(dialog.findChild<QPushButton*>(QStringLiteral("BtnOK"))->text(), QStringLiteral("OK"));
    QCOMPARE(dialog.findChild<QPushButton*>(QStringLiteral("BtnCancel"))->text(),
        QStringLiteral("Cancel"));

    QComboBox* port = List(dialog, "CbPort");
    QVERIFY(port->isEditable());
    QCOMPARE(port->currentText(), s.Port);
    QCOMPARE(Items(List(dialog, "CbBaudRate")),
        (QStringList { "110", "300", "600", "1200", "2400", "4800", "9600", "14400", "19200",
            "38400", "56000", "57600", "115200", "128000", "256000", "Custom" }));
    QCOMPARE(List(dialog, "CbBaudRate")->currentText(), QStringLiteral("9600"));
    QVERIFY(!dialog.CsCustomBaudRate->isEnabled());
    QCOMPARE(Items(List(dialog, "CbDataBits")), (QStringList { "5", "6", "7", "8" }));
    QCOMPARE(List(dialog, "CbDataBits")->currentText(), QStringLiteral("8"));
    QCOMPARE(Items(List(dialog, "CbStopBits")), (QStringList { "1", "1.5", "2" }));
    QCOMPARE(
        Items(List(dialog, "CbParity")), (QStringList { "None", "Odd", "Even", "Mark", "Space" }));
    QCOMPARE(List(dialog, "CbParity")->currentText(), QStringLiteral("None"));
    QCOMPARE(Items(List(dialog, "CbFlowControl")),
        (QStringList { "Hardware", "Software", "None", "Custom" }));
    QCOMPARE(List(dialog, "CbFlowControl")->currentText(), QStringLiteral("None"));
}

void TestComPortSetup::choicesComeBack_data()
{
    QTest::addColumn<QString>("port");
    QTest::addColumn<QString>("baud");
    QTest::addColumn<QString>("dataBits");
    QTest::addColumn<QString>("stop");
    QTest::addColumn<QString>("parity");
    QTest::addColumn<QString>("flow");
    QTest::addColumn<int>("baudRate");
    QTest::addColumn<int>("bits");
    QTest::addColumn<int>("stopBits");
    QTest::addColumn<int>("par");
    QTest::addColumn<int>("fc");
    QTest::newRow("typed by-id path, 115200 7O2, hardware")
        << "/dev/serial/by-id/usb-FTDI_board-if00-port0"
        << "115200"
        << "7"
        << "2"
        << "Odd"
        << "Hardware" << 115200 << 7 << int(StopBits::Two) << int(Parity::Odd)
        << int(FlowControl::Hardware);
    QTest::newRow("short name, 1200 5 data bits, 1.5 stop bits, space")
        << "ttyUSB0"
        << "1200"
        << "5"
        << "1.5"
        << "Space"
        << "Custom" << 1200 << 5 << int(StopBits::OnePointFive) << int(Parity::Space)
        << int(FlowControl::Custom);
    QTest::newRow("blank port keeps the old one")
        << "  "
        << "9600"
        << "8"
        << "1"
        << "None"
        << "Software" << 9600 << 8 << int(StopBits::One) << int(Parity::None)
        << int(FlowControl::Software);
}

void TestComPortSetup::choicesComeBack()
{
    QFETCH(QString, port);
    QFETCH(QString, baud);
    QFETCH(QString, dataBits);
    QFETCH(QString, stop);
    QFETCH(QString, parity);
    QFETCH(QString, flow);
    QFETCH(int, baudRate);
    QFETCH(int, bits);
    QFETCH(int, stopBits);
    QFETCH(int, par);
    QFETCH(int, fc);

    ComPortSettings start;
    start.Port = QStringLiteral("ttyS3");
    ComPortSetup dialog(start);
    List(dialog, "CbPort")->setEditText(port);
    for (auto [name, text] : { std::pair { "CbBaudRate", baud }, { "CbDataBits", dataBits },
             { "CbStopBits", stop }, { "CbParity", parity }, { "CbFlowControl", flow } }) {
        QComboBox* box = List(dialog, name);
        const int index = box->findText(text);
        QVERIFY2(index >= 0, name);
        box->setCurrentIndex(index);
    }
    const ComPortSettings s = dialog.Settings();
    QCOMPARE(s.Port, port.trimmed().isEmpty() ? start.Port : port);
    QCOMPARE(s.BaudRate, baudRate);
    QCOMPARE(s.DataBits, bits);
    QCOMPARE(int(s.Stop), stopBits);
    QCOMPARE(int(s.Par), par);
    QCOMPARE(int(s.Flow), fc);
}

void TestComPortSetup::okAppliesToThePort()
{
    ComPort port;
    port.SetPort(QStringLiteral("ttyS0"));
    QVERIFY(ShowAnswered(port, "BtnOK", [](QWidget& dialog) {
        List(dialog, "CbPort")->setEditText(QStringLiteral("/tmp/kivotec-board"));
        List(dialog, "CbBaudRate")->setCurrentIndex(List(dialog, "CbBaudRate")->findText("19200"));
    }));
    QCOMPARE(port.Port(), QStringLiteral("/tmp/kivotec-board"));
    QCOMPARE(port.Settings().BaudRate, 19200);
}

void TestComPortSetup::cancelChangesNothing()
{
    ComPort port;
    ComPortSettings s;
    s.Port = QStringLiteral("ttyS0");
    s.BaudRate = 0; // custom, kept through the dialog
    s.CustomBaudRate = 250000;
    port.SetSettings(s);
    QVERIFY(!ShowAnswered(port, "BtnCancel", [](QWidget& dialog) {
        QCOMPARE(List(dialog, "CbBaudRate")->currentText(), QStringLiteral("Custom"));
        List(dialog, "CbPort")->setEditText(QStringLiteral("ttyUSB9"));
    }));
    QCOMPARE(port.Port(), QStringLiteral("ttyS0"));
    QCOMPARE(port.Settings().BaudRate, 0);
    QCOMPARE(port.Settings().CustomBaudRate, 250000);
}

void TestComPortSetup::customRateChosen()
{
    ComPort port;
    port.SetPort(QStringLiteral("ttyS0"));
    QVERIFY(ShowAnswered(port, "BtnOK", [](QWidget& dialog) {
        auto* rate = List(dialog, "CbBaudRate");
        auto* custom = dialog.findChild<QSpinBox*>(QStringLiteral("CsCustomBaudRate"));
        rate->setCurrentIndex(rate->findText(QStringLiteral("Custom")));
        QVERIFY(custom->isEnabled());
        custom->setValue(250000);
    }));
    QCOMPARE(port.Settings().BaudRate, 0);
    QCOMPARE(port.Settings().CustomBaudRate, 250000);
    QCOMPARE(port.Settings().EffectiveBaudRate(), 250000);
}

// A typed path is offered again after another port was chosen, and so is the port it replaced.
void TestComPortSetup::usedPortsStayInTheList()
{
    ComPort port;
    port.SetPort(QStringLiteral("ttyS0"));
    QVERIFY(ShowAnswered(port, "BtnOK", [](QWidget& dialog) {
        List(dialog, "CbPort")->setEditText(QStringLiteral("/srv/boards/demo-board"));
    }));
    QVERIFY(ShowAnswered(port, "BtnOK",
        [](QWidget& dialog) { List(dialog, "CbPort")->setEditText(QStringLiteral("ttyUSB4")); }));
    QStringList offered;
    QVERIFY(!ShowAnswered(port, "BtnCancel", [&offered](QWidget& dialog) {
        offered = Items(List(dialog, "CbPort"));
        QCOMPARE(List(dialog, "CbPort")->currentText(), QStringLiteral("ttyUSB4"));
    }));
    QVERIFY2(offered.size() >= 3, qPrintable(offered.join(u' ')));
    QCOMPARE(offered.mid(0, 2), (QStringList { "ttyUSB4", "/srv/boards/demo-board" }));
    QVERIFY(offered.contains(QStringLiteral("ttyS0")));
}

void TestComPortSetup::sizeDoesNotFollowThePort()
{
    ComPortSettings shortName;
    shortName.Port = QStringLiteral("COM1");
    ComPortSettings longPath;
    longPath.Port = QStringLiteral(
        "/dev/serial/by-id/usb-Silicon_Labs_CP2102N_USB_to_UART_Bridge_Controller-if00-port0");
    longPath.BaudRate = 0;
    ComPortSetup a(shortName);
    ComPortSetup b(
        longPath, nullptr, { QStringLiteral("/srv/boards/a-very-long-board-name-here") });
    a.show();
    b.show();
    QCOMPARE(a.size(), b.size());
}

QTEST_MAIN(TestComPortSetup)
#include "tst_com_port_setup.moc"
