// SPDX-License-Identifier: GPL-3.0-or-later
// The board firmware on simulated ATmega328Ps: tools/avr-bridge in a process of its own, its
// terminals for the port, its control lines for the pins, the ADC and the boards' clock.
#pragma once

#include "tests/support/skip_status.h"

#include <QProcess>
#include <QString>
#include <QStringList>

class AvrBridgeProcess
{
public:
    ~AvrBridgeProcess();

    // What this build lacks to run the firmware; empty when it has it all.
    static QString Missing();
    // The image a user flashes, and one built with nothing on A5.
    static QString FirmwareElf();
    static QString FirmwareA5UnusedElf();

    // Starts it with args (options and images) and reads the terminal paths it prints.
    bool Start(const QStringList& args, int terminals = 1);
    const QStringList& Paths() const { return m_paths; }
    const QString& Path() const { return m_paths.first(); }
    const QString& Error() const { return m_error; }

    // Sends a control line and waits until the bridge has carried it out.
    bool Control(const QString& line);
    // Waits until the bridge has said that the output went to that level.
    bool WaitForOutput(int board, int output, bool high);
    // Every "out ..." line so far.
    const QStringList& OutputLines() const { return m_outputs; }

private:
    bool ReadLine(QString& line);

    QProcess m_process;
    QStringList m_paths;
    QStringList m_outputs;
    qsizetype m_outputsSeen = 0;
    QString m_error;
};

// Skips a test where the build has no AVR tools, and fails it under CI, where they must be.
#define KIVOTEC_REQUIRE_FIRMWARE()                                                                 \
    do {                                                                                           \
        const QString missing = AvrBridgeProcess::Missing();                                       \
        if (!missing.isEmpty()) {                                                                  \
            if (qEnvironmentVariable("CI") == QLatin1String("true"))                               \
                QFAIL(qPrintable(QStringLiteral("CI must run the firmware tests: ") + missing));   \
            KIVOTEC_SKIP(qPrintable(QStringLiteral("firmware tests skipped: ") + missing));        \
        }                                                                                          \
    } while (false)
