// SPDX-License-Identifier: GPL-3.0-or-later
// One settings write in a process of its own, for the tests that kill a write half-way or have
// the disk refuse it: "ini" writes a value of SIZE letters as [A] x= of FILE, as the application
// does; "named" writes SIZE letters as FILE's whole content through a temporary file named from
// the start, as on a file system without unnamed files. Exits 1 with a message on standard
// error when the write is refused.
// Usage: ini_write ini|named FILE SIZE
#include "platform/file_replace.h"
#include "platform/ini_file.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    bool ok = false;
    const int size = args.value(3).toInt(&ok);
    if (args.size() != 4 || !ok || size < 0
        || (args[1] != QStringLiteral("ini") && args[1] != QStringLiteral("named"))) {
        std::fprintf(stderr, "usage: ini_write ini|named FILE SIZE\n");
        return 2;
    }
    if (args[1] == QStringLiteral("named")) {
        if (ReplaceThroughNamedFile(args[2], QByteArray(size, 'v')))
            return 0;
        std::fprintf(stderr, "not written\n");
        return 1;
    }
    try {
        IniFile(args[2]).WriteString(QStringLiteral("A"), QStringLiteral("x"), QString(size, u'v'));
    } catch (const EIniFileException& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
