// SPDX-License-Identifier: GPL-3.0-or-later
// The application's run: global objects, windows in their order, message loop.
#include "app/application.h"

#include "app/app_icon.h"
#include "app/command_line.h"
#include "app/demo_layout.h"
#include "app/font_warmup.h"
#include "app/tform1.h"
#include "app/translation.h"
#include "app/window_set.h"
#include "platform/base64.h"
#include "platform/file_replace.h"
#include "platform/program_version.h"
#include "platform/widgets/app_style.h"
#include "platform/working_folder.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QEvent>
#include <QStringList>
#include <QTimer>
#include <cstdio>
#include <functional>
#ifdef __GLIBC__
#include <malloc.h>
#endif
#include <vector>

namespace {

// What waits for the main window's first frame: once its client area has been painted the first
// time, each step runs once, in the order given, from the event loop.
class AfterFirstFrame : public QObject
{
public:
    explicit AfterFirstFrame(TForm1& form)
        : QObject(&form)
        , m_watched(form.centralWidget())
    {
        m_watched->installEventFilter(this);
    }

    void Then(std::function<void()> step) { m_steps.push_back(std::move(step)); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_watched && event->type() == QEvent::Paint) {
            m_watched->removeEventFilter(this);
            QTimer::singleShot(0, this, [this] {
                for (const auto& step : m_steps)
                    step();
                m_steps.clear();
            });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QWidget* m_watched;
    std::vector<std::function<void()>> m_steps;
};

// For the start-up figures and the screenshot script: say when (wall clock, so a script can time
// the whole process) and where the main window was first shown.
void ReportShown(const TForm1& form)
{
    const QRect g = form.frameGeometry();
    std::fprintf(stdout, "kivotec: shown epoch_ms=%lld geometry=%dx%d+%d+%d\n",
        static_cast<long long>(QDateTime::currentMSecsSinceEpoch()), g.width(), g.height(), g.x(),
        g.y());
    std::fflush(stdout);
}

QStringList Arguments(int argc, char* argv[])
{
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    return args;
}

// --help, --version and a wrong option are answered before any display is opened; -1 when the
// window is to run.
int AnswerCommandLine(const WindowCommandLine& line)
{
    switch (line.action) {
    case WindowCommandLine::Action::Help:
        std::fputs(WindowUsage().toLocal8Bit().constData(), stdout);
        return 0;
    case WindowCommandLine::Action::Version:
        std::fputs(VersionText(QStringLiteral("kivotec")).toLocal8Bit().constData(), stdout);
        return 0;
    case WindowCommandLine::Action::Error:
        std::fprintf(stderr, "kivotec: %s\nWięcej: kivotec --help\n", qPrintable(line.error));
        return 2;
    case WindowCommandLine::Action::Run:
        break;
    }
    return -1;
}

// Starting up frees much of what it allocates (settings parsed, fonts looked up, texts laid out
// for the windows' sizes), but the allocator keeps the freed pages: handed back once the windows
// are made, they no longer count as the idle window's memory.
void GiveBackFreedMemory()
{
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}

}

int RunKivotec(int argc, char* argv[])
{
    const WindowCommandLine line = ParseWindowCommandLine(Arguments(argc, argv));
    if (const int answered = AnswerCommandLine(line); answered >= 0)
        return answered;
    // The settings files, the charts folder and the audit log are named relative to it.
    const QString home = ChooseWorkingFolder(line.home);
    QString why;
    if (!EnterWorkingFolder(home, why)) {
        std::fprintf(stderr, "kivotec: folder roboczy: %s\n", qPrintable(why));
        return 1;
    }

    FontConfigWarmUp fonts;
    (void)Base64Alphabet();

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Kivotec"));
    QApplication::setApplicationVersion(ProgramVersion());
    // Wayland compositors find the desktop entry, and with it the icon, by this name.
    QGuiApplication::setDesktopFileName(QStringLiteral("kivotec"));
    // What a settings write killed half-way left in the working folder, where the files are.
    RemoveStaleTemporaryFiles(QDir::currentPath());
    QApplication::setStyle(new AppStyle);
    InstallQtTranslation(app);
    fonts.Join();

    // Declared after the application, so the windows go before it.
    WindowSet windows(WindowSet::Others::Later);
    TForm1& form1 = *windows.form;
    auto* firstFrame = new AfterFirstFrame(form1);
    const bool report = qEnvironmentVariableIsSet("KIVOTEC_REPORT_STARTUP");
    if (report)
        firstFrame->Then([&form1] { ReportShown(form1); });
    // Decoding the icon's sizes for the window manager takes longer than a frame; nobody looks
    // for the icon before the window is there.
    firstFrame->Then([] { QApplication::setWindowIcon(KivotecIcon()); });
    firstFrame->Then([&windows] { windows.CreateOtherWindows(); });
    firstFrame->Then(GiveBackFreedMemory);
    // Over the window, so that the user sees what the files are for.
    firstFrame->Then([&home] { OfferDemoLayout(home, DemoLayoutFolder()); });
    // KIVOTEC_REPORT_STARTUP=2 ends the run once start-up is done, the first-start question
    // answered.
    if (report && qEnvironmentVariableIntValue("KIVOTEC_REPORT_STARTUP") == 2)
        firstFrame->Then([] { QApplication::quit(); });
    form1.show();
    app.exec();
    return 0;
}
