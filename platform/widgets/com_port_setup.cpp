// The serial port's setup dialog.
#include "platform/widgets/com_port_setup.h"

#include "platform/com_port.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSerialPortInfo>
#include <QVBoxLayout>
#include <algorithm>

namespace {

QComboBox* AddList(QGridLayout* grid, QWidget* parent, const char* name, const QString& label)
{
    auto* box = new QComboBox(parent);
    box->setObjectName(QString::fromLatin1(name));
    const int row = grid->rowCount();
    auto* text = new QLabel(label, parent);
    text->setBuddy(box);
    grid->addWidget(text, row, 0);
    grid->addWidget(box, row, 1);
    return box;
}

QStringList KnownPorts(const QString& current)
{
    QStringList names;
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts())
        names.append(info.portName());
    names.sort();
    names.removeDuplicates();
    if (!current.isEmpty() && !names.contains(current))
        names.prepend(current);
    return names;
}

} // namespace

ComPortSetup::ComPortSetup(const ComPortSettings& settings, QWidget* parent)
    : QDialog(parent)
    , m_start(settings)
{
    setObjectName(QStringLiteral("ComPortSetup"));
    setWindowTitle(QStringLiteral("Setup"));
    auto* grid = new QGridLayout;

    CbPort = AddList(grid, this, "CbPort", QStringLiteral("Port"));
    CbPort->setEditable(true);
    CbPort->setInsertPolicy(QComboBox::NoInsert);
    CbPort->addItems(KnownPorts(settings.Port));
    CbPort->setCurrentText(settings.Port);

    CbBaudRate = AddList(grid, this, "CbBaudRate", QStringLiteral("Baud rate"));
    for (int rate : ComPortSettings::StandardBaudRates())
        CbBaudRate->addItem(BaudRateText(rate), rate);
    // A custom rate can only be kept here; it is set in configport.ini.
    if (settings.BaudRate == 0)
        CbBaudRate->addItem(BaudRateText(0), 0);
    CbBaudRate->setCurrentIndex(std::max(0, CbBaudRate->findData(settings.BaudRate)));

    CbDataBits = AddList(grid, this, "CbDataBits", QStringLiteral("Data bits"));
    for (int bits = 5; bits <= 8; ++bits)
        CbDataBits->addItem(QString::number(bits), bits);
    CbDataBits->setCurrentIndex(std::max(0, CbDataBits->findData(settings.DataBits)));

    CbStopBits = AddList(grid, this, "CbStopBits", QStringLiteral("Stop bits"));
    for (StopBits s : { StopBits::One, StopBits::OnePointFive, StopBits::Two })
        CbStopBits->addItem(StopBitsText(s), int(s));
    CbStopBits->setCurrentIndex(CbStopBits->findData(int(settings.Stop)));

    CbParity = AddList(grid, this, "CbParity", QStringLiteral("Parity"));
    for (Parity p : { Parity::None, Parity::Odd, Parity::Even, Parity::Mark, Parity::Space })
        CbParity->addItem(ParityText(p), int(p));
    CbParity->setCurrentIndex(CbParity->findData(int(settings.Par)));

    CbFlowControl = AddList(grid, this, "CbFlowControl", QStringLiteral("Flow control"));
    for (FlowControl f :
        { FlowControl::Hardware, FlowControl::Software, FlowControl::None, FlowControl::Custom })
        CbFlowControl->addItem(FlowControlText(f), int(f));
    CbFlowControl->setCurrentIndex(CbFlowControl->findData(int(settings.Flow)));

    BtnOK = new QPushButton(QStringLiteral("OK"), this);
    BtnOK->setObjectName(QStringLiteral("BtnOK"));
    BtnOK->setDefault(true);
    BtnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    BtnCancel->setObjectName(QStringLiteral("BtnCancel"));
    connect(BtnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BtnOK);
    buttons->addWidget(BtnCancel);
    auto* main = new QVBoxLayout(this);
    main->addLayout(grid);
    main->addLayout(buttons);
}

ComPortSettings ComPortSetup::Settings() const
{
    ComPortSettings s = m_start;
    const QString port = CbPort->currentText().trimmed();
    if (!port.isEmpty())
        s.Port = port;
    s.BaudRate = CbBaudRate->currentData().toInt();
    s.DataBits = CbDataBits->currentData().toInt();
    s.Stop = StopBits(CbStopBits->currentData().toInt());
    s.Par = Parity(CbParity->currentData().toInt());
    s.Flow = FlowControl(CbFlowControl->currentData().toInt());
    return s;
}

bool ShowComPortSetup(ComPort& port, QWidget* parent)
{
    ComPortSetup dialog(port.Settings(), parent);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    port.SetSettings(dialog.Settings());
    return true;
}
