// SPDX-License-Identifier: GPL-3.0-or-later
// Starting the simulated-AVR bridge and talking to it on its standard input and output.
#include "tests/support/avr_bridge_fixture.h"

#include "tests/support/serial_fixture.h"

#include <QDeadlineTimer>

AvrBridgeProcess::~AvrBridgeProcess()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.terminate();
        if (!m_process.waitForFinished(kSerialSafetyMs))
            m_process.kill();
        m_process.waitForFinished(kSerialSafetyMs);
    }
}

QString AvrBridgeProcess::Missing() { return QStringLiteral(KIVOTEC_FIRMWARE_MISSING); }

QString AvrBridgeProcess::FirmwareElf() { return QStringLiteral(KIVOTEC_FIRMWARE_ELF); }

QString AvrBridgeProcess::FirmwareA5UnusedElf()
{
    return QStringLiteral(KIVOTEC_FIRMWARE_A5_UNUSED_ELF);
}

bool AvrBridgeProcess::Start(const QStringList& args, int terminals)
{
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start(QStringLiteral(KIVOTEC_AVR_BRIDGE),
        QStringList { QStringLiteral("--exit-with-parent") } + args);
    if (!m_process.waitForStarted(kSerialSafetyMs)) {
        m_error = QStringLiteral("cannot start ") + QStringLiteral(KIVOTEC_AVR_BRIDGE);
        return false;
    }
    QString line;
    while (m_paths.size() < terminals) {
        if (!ReadLine(line)) {
            m_error = QStringLiteral("avr-bridge printed no terminal path");
            return false;
        }
        m_paths.append(line);
    }
    return true;
}

bool AvrBridgeProcess::ReadLine(QString& line)
{
    QDeadlineTimer deadline(kSerialSafetyMs);
    while (!m_process.canReadLine()) {
        if (m_process.state() == QProcess::NotRunning || deadline.hasExpired())
            return false;
        m_process.waitForReadyRead(100);
    }
    line = QString::fromUtf8(m_process.readLine()).trimmed();
    if (line.startsWith(QLatin1String("out ")))
        m_outputs.append(line);
    return true;
}

bool AvrBridgeProcess::Control(const QString& line)
{
    m_process.write((line + QLatin1Char('\n')).toUtf8());
    const QString done = QStringLiteral("ok ") + line;
    QString got;
    while (ReadLine(got)) {
        if (got == done)
            return true;
        if (got.startsWith(QLatin1String("error: "))) {
            m_error = got;
            return false;
        }
    }
    m_error = QStringLiteral("avr-bridge did not answer ") + line;
    return false;
}

bool AvrBridgeProcess::WaitForOutput(int board, int output, bool high)
{
    const QString want = QStringLiteral("out %1 %2 %3 ").arg(board).arg(output).arg(high ? 1 : 0);
    QString got;
    while (true) {
        for (; m_outputsSeen < m_outputs.size(); ++m_outputsSeen) {
            if (m_outputs[m_outputsSeen].startsWith(want)) {
                ++m_outputsSeen;
                return true;
            }
        }
        if (!ReadLine(got)) {
            m_error = QStringLiteral("avr-bridge never said ") + want;
            return false;
        }
    }
}
