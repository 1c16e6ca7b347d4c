// SPDX-License-Identifier: GPL-3.0-or-later
// Log lines on standard error: "error: ...", "warning: ...", "info: ...".
#include "serve/serve_log.h"

#include <QtGlobal>
#include <cstdio>

namespace {

// Under systemd the journal reads a "<N>" in front of a line as its syslog priority.
bool ToJournal() { return qEnvironmentVariableIsSet("JOURNAL_STREAM"); }

}

void LogLine(LogLevel level, const QString& text)
{
    const char* name = "info";
    int priority = 6;
    if (level == LogLevel::Error) {
        name = "error";
        priority = 3;
    } else if (level == LogLevel::Warning) {
        name = "warning";
        priority = 4;
    }
    QString line = text;
    // One event, one line: a text from the network must not start lines of its own.
    line.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    const QByteArray bytes = line.toUtf8();
    if (ToJournal())
        std::fprintf(stderr, "<%d>%s: %s\n", priority, name, bytes.constData());
    else
        std::fprintf(stderr, "%s: %s\n", name, bytes.constData());
    std::fflush(stderr);
}

void InstallQtMessageLog()
{
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
        LogLine(type == QtDebugMsg || type == QtInfoMsg ? LogLevel::Info
                : type == QtWarningMsg                  ? LogLevel::Warning
                                                        : LogLevel::Error,
            text);
    });
}
