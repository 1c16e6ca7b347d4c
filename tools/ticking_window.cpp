// SPDX-License-Identifier: GPL-3.0-or-later
// The floor beneath the server-mode idle figure: a minimal Qt Widgets window of the main
// window's size, woken by a timer as often as the server switch blinks (every 500 ms) and doing
// nothing then. Links Qt Widgets only. Run by bench_server_idle beside the application.
#include <QApplication>
#include <QTimer>
#include <QWidget>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QWidget window;
    window.resize(668, 453);
    window.show();
    QTimer tick;
    tick.setInterval(500);
    int ticks = 0;
    QObject::connect(&tick, &QTimer::timeout, &tick, [&] { ++ticks; });
    tick.start();
    return app.exec() + (ticks < 0 ? 1 : 0);
}
