// SPDX-License-Identifier: GPL-3.0-or-later
// The baseline of the start-up figures: the least a Qt Widgets program does to show a main window
// (a QMainWindow with a central widget) of the application's size, reporting as the application
// does when KIVOTEC_REPORT_STARTUP is set. Links Qt Widgets only. Run by scripts/bench-startup.sh
// beside the application.
#include <QApplication>
#include <QDateTime>
#include <QEvent>
#include <QMainWindow>
#include <QTimer>
#include <QWidget>
#include <cstdio>

namespace {

// The central widget, whose first paint is the window's first frame, as in the application.
class Window : public QWidget
{
protected:
    bool event(QEvent* e) override
    {
        if (e->type() == QEvent::Paint && !m_done) {
            m_done = true;
            QTimer::singleShot(0, this, [] {
                std::printf("kivotec: shown epoch_ms=%lld\n",
                    static_cast<long long>(QDateTime::currentMSecsSinceEpoch()));
                std::fflush(stdout);
                if (qEnvironmentVariableIntValue("KIVOTEC_REPORT_STARTUP") == 2)
                    QApplication::quit();
            });
        }
        return QWidget::event(e);
    }

private:
    bool m_done = false;
};

}

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Kivotec"));
    window.setCentralWidget(new Window);
    window.resize(668, 472);
    window.show();
    return app.exec();
}
