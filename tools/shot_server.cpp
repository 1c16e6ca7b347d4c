// SPDX-License-Identifier: GPL-3.0-or-later
// Pictures of the real main window in server mode, nobody asking, for comparing the server
// switch's two blink phases between builds: PREFIX-on.png (lime) and PREFIX-off.png, each taken
// from the X server a moment after a blink; then the same two once the switch has blinked while
// another window covered it and that window has gone (PREFIX-uncovered-on/off.png).
// Usage: shot_server OUTPUT-PREFIX [XMPP-PORT]   (needs a display: DISPLAY=:96 or xvfb-run)
#include "app/tform1.h"
#include "platform/widgets/tpanel.h"
#include "tools/bench_support.h"
#include "tools/server_session.h"

#include <QApplication>
#include <QFileInfo>
#include <QScreen>
#include <QTimer>
#include <cstdio>

namespace {

// Waits for the next blink and a moment more for its paint; says which phase it was.
bool NextBlink(TForm1& form, bool& on)
{
    bool blinked = false;
    const QMetaObject::Connection c
        = QObject::connect(form.Timer2, &QTimer::timeout, &form, [&] { blinked = true; });
    const bool ok = bench::Wait([&] { return blinked; }, 5000);
    QObject::disconnect(c);
    bench::Wait([] { return false; }, 150);
    on = form.PlServer->Color() == clLime;
    return ok;
}

bool Save(TForm1& form, const QString& name)
{
    const bool saved = form.screen()->grabWindow(form.winId()).save(name);
    std::printf("%s %s\n", saved ? "saved" : "could not save", qPrintable(name));
    return saved;
}

}

int main(int argc, char* argv[])
{
    qputenv("KIVOTEC_NO_KEYRING", "1");
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: shot_server OUTPUT-PREFIX [XMPP-PORT]\n");
        return 2;
    }
    const QString prefix = QFileInfo(QString::fromLocal8Bit(argv[1])).absoluteFilePath();
    ServerSession session(argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString());
    if (*session.Error()) {
        std::fprintf(stderr, "shot_server: %s\n", session.Error());
        return 1;
    }
    TForm1& form = *session.form;
    bench::Wait([] { return false; }, 2000);

    bool ok = true;
    for (const QString& suffix : { QStringLiteral(""), QStringLiteral("-uncovered") }) {
        QWidget cover;
        if (!suffix.isEmpty()) {
            // A plain window over the switch while it blinks twice.
            cover.setWindowFlag(Qt::X11BypassWindowManagerHint);
            cover.setGeometry(QRect(form.PlServer->mapToGlobal(QPoint(-20, -20)),
                form.PlServer->size() + QSize(40, 40)));
            cover.show();
            bool on = false;
            ok = NextBlink(form, on) && NextBlink(form, on) && ok;
            cover.hide();
        }
        bool seenOn = false;
        bool seenOff = false;
        for (int i = 0; i < 4 && !(seenOn && seenOff); ++i) {
            bool on = false;
            ok = NextBlink(form, on) && ok;
            bool& seen = on ? seenOn : seenOff;
            if (!seen)
                ok = Save(form, prefix + suffix + (on ? "-on.png" : "-off.png")) && ok;
            seen = true;
        }
    }
    return ok ? 0 : 1;
}
