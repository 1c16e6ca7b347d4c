// The baseline of the start-up figures: the least a Qt Widgets program does to show a window of
// the main window's size, reporting as the application does when KIVOTEC_REPORT_STARTUP is set.
// Links Qt Widgets only. Run by scripts/bench-startup.sh beside the application.
#include <QApplication>
#include <QDateTime>
#include <QEvent>
#include <QTimer>
#include <QWidget>
#include <cstdio>

namespace {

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
    Window window;
    window.setWindowTitle(QStringLiteral("Kivotec"));
    window.resize(668, 453);
    window.show();
    return app.exec();
}
