// SPDX-License-Identifier: GPL-3.0-or-later
// The serial port's setup dialog.
#include "platform/widgets/com_port_setup.h"

#include "platform/com_port.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSerialPortInfo>
#include <QSpinBox>
#include <QVBoxLayout>
#include <algorithm>

namespace {

constexpr int kPortColumns = 36;
// Far above what a UART of a board runs at; the spin field needs a limit.
constexpr int kMaxCustomBaudRate = 4000000;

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

QStringList KnownPorts(const QString& current, const QStringList& used)
{
    QStringList names;
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts())
        names.append(info.portName());
    names.sort();
    names.removeDuplicates();
    QStringList first { current };
    first += used;
    for (qsizetype i = first.size() - 1; i >= 0; --i) {
        if (!first[i].isEmpty() && !names.contains(first[i]))
            names.prepend(first[i]);
    }
    return names;
}

} // namespace

ComPortSetup::ComPortSetup(
    const ComPortSettings& settings, QWidget* parent, const QStringList& usedPorts)
    : QDialog(parent)
    , m_start(settings)
{
    setObjectName(QStringLiteral("ComPortSetup"));
    setWindowTitle(QStringLiteral("Setup"));
    auto* grid = new QGridLayout;

    CbPort = AddList(grid, this, "CbPort", QStringLiteral("Port"));
    CbPort->setEditable(true);
    CbPort->setInsertPolicy(QComboBox::NoInsert);
    CbPort->addItems(KnownPorts(settings.Port, usedPorts));
    CbPort->setCurrentText(settings.Port);
    // As wide for a long path as for COM1: the dialog keeps its size between openings.
    CbPort->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    CbPort->setMinimumContentsLength(kPortColumns);

    CbBaudRate = AddList(grid, this, "CbBaudRate", QStringLiteral("Baud rate"));
    for (int rate : ComPortSettings::StandardBaudRates())
        CbBaudRate->addItem(BaudRateText(rate), rate);
    CbBaudRate->addItem(BaudRateText(0), 0);
    CbBaudRate->setCurrentIndex(std::max(0, CbBaudRate->findData(settings.BaudRate)));

    CsCustomBaudRate = new QSpinBox(this);
    CsCustomBaudRate->setObjectName(QStringLiteral("CsCustomBaudRate"));
    CsCustomBaudRate->setRange(1, kMaxCustomBaudRate);
    CsCustomBaudRate->setValue(std::clamp(settings.CustomBaudRate, 1, kMaxCustomBaudRate));
    CsCustomBaudRate->setToolTip(QStringLiteral("Custom baud rate"));
    {
        // Beside the list, in the list's row: "Custom" and its number read as one choice.
        const int row = grid->rowCount() - 1;
        grid->removeWidget(CbBaudRate);
        auto* rate = new QHBoxLayout;
        rate->addWidget(CbBaudRate, 1);
        rate->addWidget(CsCustomBaudRate);
        grid->addLayout(rate, row, 1);
    }
    auto followRate = [this] { CsCustomBaudRate->setEnabled(CbBaudRate->currentData() == 0); };
    followRate();
    connect(CbBaudRate, &QComboBox::currentIndexChanged, this, followRate);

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
    main->setSizeConstraint(QLayout::SetFixedSize);
}

ComPortSettings ComPortSetup::Settings() const
{
    ComPortSettings s = m_start;
    const QString port = CbPort->currentText().trimmed();
    if (!port.isEmpty())
        s.Port = port;
    s.BaudRate = CbBaudRate->currentData().toInt();
    if (s.BaudRate == 0)
        s.CustomBaudRate = CsCustomBaudRate->value();
    s.DataBits = CbDataBits->currentData().toInt();
    s.Stop = StopBits(CbStopBits->currentData().toInt());
    s.Par = Parity(CbParity->currentData().toInt());
    s.Flow = FlowControl(CbFlowControl->currentData().toInt());
    return s;
}

bool ShowComPortSetup(ComPort& port, QWidget* parent)
{
    ComPortSetup dialog(port.Settings(), parent, port.UsedPorts());
    if (dialog.exec() != QDialog::Accepted)
        return false;
    port.SetSettings(dialog.Settings());
    return true;
}
