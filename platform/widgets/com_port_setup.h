// SPDX-License-Identifier: GPL-3.0-or-later
// The serial port's setup dialog "Setup": six drop-down lists, "OK" and "Cancel".
#pragma once

#include "platform/com_port_settings.h"

#include <QDialog>

class ComPort;
class QComboBox;
class QPushButton;
class QSpinBox;

class ComPortSetup : public QDialog
{
    Q_OBJECT
public:
    // The lists start at settings; the port list offers the current port, the ports used before
    // (latest first) and those the system knows, and takes a typed name or path as well.
    explicit ComPortSetup(const ComPortSettings& settings, QWidget* parent = nullptr,
        const QStringList& usedPorts = {});

    // The given settings with the choices made in the lists.
    ComPortSettings Settings() const;

    QComboBox* CbPort;
    QComboBox* CbBaudRate;
    QComboBox* CbDataBits;
    QComboBox* CbStopBits;
    QComboBox* CbParity;
    QComboBox* CbFlowControl;
    // The rate for "Custom" in the baud rate list, configport.ini's CustomBaudRate.
    QSpinBox* CsCustomBaudRate;
    QPushButton* BtnOK;
    QPushButton* BtnCancel;

private:
    ComPortSettings m_start;
};

// Shows the dialog modally; "OK" applies the choices to the port. True for "OK".
bool ShowComPortSetup(ComPort& port, QWidget* parent = nullptr);
