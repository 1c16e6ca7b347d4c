// SPDX-License-Identifier: GPL-3.0-or-later
// Shows the real main window with a dashboard set and one state frame on it, and saves a picture
// of every page: the pictures for the README, taken by scripts/screenshot-dashboard.sh.
// Usage: shot_dashboard SET FRAME-HEX[,FRAME-HEX...] OUTPUT-PREFIX
// (run in the folder holding the INI files). With several frames each page shows them one after
// the other before its picture is taken, so the picture is of what the updates repainted; the
// word "stale" in their place draws the pages as when the board has stopped answering.
#include "app/tform1.h"
#include "app/window_set.h"
#include "dashboard/card.h"

#include <QApplication>
#include <QScreen>
#include <QTabWidget>
#include <QTest>
#include <cstdio>

int main(int argc, char* argv[])
{
    qputenv("KIVOTEC_NO_KEYRING", "1");
    QApplication app(argc, argv);
    if (argc != 4) {
        std::fprintf(stderr, "usage: shot_dashboard SET FRAME-HEX OUTPUT-PREFIX\n");
        return 2;
    }
    const QString set = QString::fromLocal8Bit(argv[1]);
    WindowSet windows;
    Card& card = windows.dashboard;
    TForm1& form = *windows.form;
    QList<QByteArray> frames;
    for (const QByteArray& item : QByteArray(argv[2]).split(','))
        frames.append(item == "stale" ? item : QByteArray::fromHex(item));
    const auto show = [&](const QByteArray& frame) {
        if (frame == "stale")
            card.SetStale(true);
        else
            card.ShowState(reinterpret_cast<const uint8_t*>(frame.constData()), int(frame.size()));
    };
    const QString prefix = QString::fromLocal8Bit(argv[3]);

    form.show();
    if (!QTest::qWaitForWindowExposed(&form)) {
        std::fprintf(stderr, "shot_dashboard: the window did not show\n");
        return 1;
    }
    card.Build(form.PageControl2, form.PgEditMenu, set);
    show(frames.first());
    if (form.PageControl2->count() == 0) {
        std::fprintf(stderr, "shot_dashboard: no pages for the set %s\n", argv[1]);
        return 1;
    }
    for (int i = 0; i < form.PageControl2->count(); ++i) {
        form.PageControl2->setCurrentIndex(i);
        QTest::qWait(300);
        if (frames.size() > 1) {
            for (const QByteArray& frame : frames) {
                show(frame);
                QTest::qWait(200);
            }
        }
        const QString name = prefix + QString::number(i) + QStringLiteral(".png");
        if (!form.screen()->grabWindow(form.winId()).save(name)) {
            std::fprintf(stderr, "shot_dashboard: cannot write %s\n", qPrintable(name));
            return 1;
        }
        std::printf("shot_dashboard: %s\n", qPrintable(name));
    }
    return 0;
}
