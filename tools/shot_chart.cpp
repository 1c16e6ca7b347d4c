// SPDX-License-Identifier: GPL-3.0-or-later
// Shows the real main window on the demo board, presses the first gauge's one-hour chart button
// and saves a picture of the chart window: the picture for the README, taken by
// scripts/screenshot-chart.sh.
// Usage: shot_chart OUTPUT.png   (run in the demo's working folder, its board answering)
#include "app/tform1.h"
#include "app/window_set.h"
#include "charts/tfrchart.h"
#include "platform/com_port.h"

#include <QApplication>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <cstdio>

int main(int argc, char* argv[])
{
    qputenv("KIVOTEC_NO_KEYRING", "1");
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: shot_chart OUTPUT.png\n");
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);

    WindowSet windows;
    TForm1& form = *windows.form;
    TFrChart& chart = *windows.frChart;
    form.show();
    if (!QTest::qWaitForWindowExposed(&form)) {
        std::fprintf(stderr, "shot_chart: the window did not show\n");
        return 1;
    }
    form.SerialMode->trigger();
    auto* button = form.findChild<QPushButton*>(QStringLiteral("btn1hchart0"));
    if (!button || !QTest::qWaitFor([button] { return button->isEnabled(); }, 10000)) {
        std::fprintf(stderr, "shot_chart: the chart button did not come on\n");
        return 1;
    }
    int status = 1;
    QTimer watch;
    watch.setInterval(50);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (!chart.isVisible())
            return;
        watch.stop();
        QTest::qWait(300);
        if (chart.screen()->grabWindow(chart.winId()).save(out)) {
            std::printf("title=%s\n", chart.windowTitle().toUtf8().constData());
            status = 0;
        } else {
            std::fprintf(stderr, "shot_chart: cannot write %s\n", qPrintable(out));
        }
        chart.done(0);
    });
    watch.start();
    button->click();
    (void)QTest::qWaitFor([&] { return status == 0 || !watch.isActive(); }, 30000);
    QTest::qWait(100);
    return status;
}
