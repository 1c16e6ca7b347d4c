// SPDX-License-Identifier: GPL-3.0-or-later
// The main window with its dialogs in a working folder of its own, as the tests drive it.
#include "tests/support/app_fixture.h"

#include "tests/support/dialog_answer.h"

#include <QTableWidget>
#include <QTest>

namespace {

// As long as a listed agent may take to appear on a loaded machine.
constexpr int kChooseWaitMs = 30000;

}

void WritePortsDashboard(const QString& set)
{
    const QByteArray s = set.toUtf8();
    WriteFile(QStringLiteral("Cards.ini"),
        "[" + s + "]\r\nCNT=1\r\n[" + s
            + "/page0]\r\nname=Porty\r\nGbxCnt=2\r\nGbxAddr0=0\r\nGbxType0=0\r\n"
              "GbxCaption0=Wejścia\r\nGbxAddr1=1\r\nGbxType1=1\r\nGbxCaption1=Wyjścia\r\n");
    WriteFile(QStringLiteral("Panels.ini"),
        "[" + s + "/page0_Gbx0]\r\nCNT=8\r\n[" + s + "/page0_Gbx1]\r\nCNT=8\r\n");
}

App::App()
{
    // A test that does not choose an agent itself is not left inside the window's modal loop.
    OnRosterShown([](TFrRoster& w) { w.reject(); });
}

// The watch looks at the roster window, which goes with the WindowSet after this.
App::~App() { m_rosterWatch.reset(); }

void App::Setup(const std::function<void(TFrXMPPLogin&)>& fill)
{
    WithDialog([this] { form->XMPPSetupClick(); },
        [this, &fill](QWidget& dialog) {
            QCOMPARE(&dialog, static_cast<QWidget*>(login.get()));
            fill(*login);
        });
}

void App::OnRosterShown(const std::function<void(TFrRoster&)>& act)
{
    m_rosterWatch = std::make_unique<QTimer>();
    m_rosterWatch->setInterval(10);
    auto acted = std::make_shared<bool>(false);
    QObject::connect(m_rosterWatch.get(), &QTimer::timeout, [this, act, acted] {
        if (!roster->isVisible()) {
            *acted = false;
            return;
        }
        if (!*acted) {
            *acted = true;
            act(*roster);
        }
    });
    m_rosterWatch->start();
}

void ChooseWhenListed(App& app, const QString& agent, QStringList* rows)
{
    auto* chooser = new QTimer(app.form.get());
    app.OnRosterShown([chooser, agent, rows](TFrRoster& w) {
        QObject::disconnect(chooser, nullptr, nullptr, nullptr);
        QObject::connect(chooser, &QTimer::timeout, &w, [&w, chooser, agent, rows] {
            for (int r = 0; r < w.LvRoster->rowCount(); ++r) {
                const QString jid = w.LvRoster->item(r, 0)->text();
                if (jid + QLatin1Char('/') + w.LvRoster->item(r, 2)->text() != agent)
                    continue;
                chooser->stop();
                if (rows)
                    *rows = { jid, w.LvRoster->item(r, 1)->text(), w.LvRoster->item(r, 2)->text() };
                const QRect cell = w.LvRoster->visualRect(w.LvRoster->model()->index(r, 0));
                QTest::mouseClick(w.LvRoster->viewport(), Qt::LeftButton, {}, cell.center());
                QTest::mouseDClick(w.LvRoster->viewport(), Qt::LeftButton, {}, cell.center());
                return;
            }
        });
        chooser->start(50);
        // Never left open when something goes wrong.
        QTimer::singleShot(kChooseWaitMs, &w, [&w] { w.reject(); });
    });
}
