// The application's run: global objects, windows in their order, message loop.
#include "app/application.h"

#include "app/tform1.h"
#include "app/translation.h"
#include "charts/tfrchart.h"
#include "dashboard/card.h"
#include "device/base64.h"
#include "dialogs/tform2.h"
#include "dialogs/tform3.h"
#include "dialogs/tform4.h"
#include "dialogs/tfrxmpplogin.h"
#include "roster/tfrroster.h"
#include "xmpp/xmpp.h"

#include <QApplication>
#include <QDateTime>
#include <QEvent>
#include <QTimer>
#include <cstdio>

namespace {

// For the start-up figures and the screenshot script: once the client area has been painted the
// first time, say when (wall clock, so a script can time the whole process) and where.
class ShownReporter : public QObject
{
public:
    ShownReporter(TForm1& form, bool quit)
        : QObject(&form)
        , m_form(form)
        , m_quit(quit)
    {
        form.centralWidget()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && !m_done) {
            m_done = true;
            QTimer::singleShot(0, this, [this] { Report(); });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    void Report()
    {
        const QRect g = m_form.frameGeometry();
        std::fprintf(stdout, "kivotec: shown epoch_ms=%lld geometry=%dx%d+%d+%d\n",
            static_cast<long long>(QDateTime::currentMSecsSinceEpoch()), g.width(), g.height(),
            g.x(), g.y());
        std::fflush(stdout);
        if (m_quit)
            QApplication::quit();
    }

    TForm1& m_form;
    bool m_quit;
    bool m_done = false;
};

}

int RunKivotec(int argc, char* argv[])
{
    (void)Base64Alphabet();
    // Lives as long as the process; nothing after the message loop may still touch it.
    static XMPP* const client = new XMPP();
    static Card dashboard;

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Kivotec"));
    InstallQtTranslation(app);

    TForm1 form1(*client, dashboard);
    TFrXMPPLogin frXMPPLogin(&form1);
    form1.FrXMPPLogin = &frXMPPLogin;
    TForm2 form2(&form1);
    form1.Form2 = &form2;
    TForm3 form3(&form1);
    form1.Form3 = &form3;
    TForm4 form4(dashboard.GbxList, &form1);
    form1.Form4 = &form4;
    TFrRoster frRoster(*client, form1.PlRemoteJID, form1.PlServer, &form1);
    form1.FrRoster = &frRoster;
    TFrChart frChart(&form1);
    form1.FrChart = &frChart;

    if (qEnvironmentVariableIsSet("KIVOTEC_REPORT_STARTUP"))
        new ShownReporter(form1, qEnvironmentVariableIntValue("KIVOTEC_REPORT_STARTUP") == 2);
    form1.show();
    app.exec();
    return 0;
}
