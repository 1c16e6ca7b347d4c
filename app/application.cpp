// The application's run: global objects, windows in their order, message loop.
#include "app/application.h"

#include "app/tform1.h"
#include "device/base64.h"
#include "dialogs/tfrxmpplogin.h"
#include "xmpp/xmpp.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTextStream>
#include <QTimer>
#include <cstdio>

namespace {

// Started in main so the start-up figure covers the whole process, not just the window.
QElapsedTimer g_startClock;

// For the start-up benchmark: once the main window is on screen, say so and optionally quit.
void ReportShown(TForm1& form)
{
    if (!qEnvironmentVariableIsSet("KIVOTEC_REPORT_STARTUP"))
        return;
    QTimer::singleShot(0, &form, [] {
        std::fprintf(stdout, "kivotec: main window shown after %lld ms\n",
                     static_cast<long long>(g_startClock.elapsed()));
        std::fflush(stdout);
        if (qEnvironmentVariableIntValue("KIVOTEC_REPORT_STARTUP") == 2)
            QApplication::quit();
    });
}

}

int RunKivotec(int argc, char* argv[])
{
    g_startClock.start();
    (void)Base64Alphabet();
    // Lives as long as the process; nothing after the message loop may still touch it.
    XMPP* client = new XMPP();

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Kivotec"));

    TForm1 form1(*client);
    TFrXMPPLogin frXMPPLogin(&form1);
    form1.FrXMPPLogin = &frXMPPLogin;

    form1.show();
    ReportShown(form1);
    app.exec();
    return 0;
}
