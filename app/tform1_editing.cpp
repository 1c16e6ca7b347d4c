// SPDX-License-Identifier: GPL-3.0-or-later
// Editing the dashboard on the main window: the page buttons, the page and panel dialogs (from
// the context menus and from the "Pulpit" menu) and the output switches.
#include "app/tform1.h"
#include "dashboard/card.h"
#include "dashboard/panel.h"
#include "device/device_exchange.h"
#include "device/serial_reopen.h"
#include "dialogs/tform2.h"
#include "dialogs/tform3.h"
#include "dialogs/tform4.h"
#include "platform/com_port.h"
#include "platform/widgets/message_box.h"
#include "platform/widgets/popup_menu.h"
#include "platform/widgets/tag.h"
#include "platform/widgets/tpanel.h"
#include "xmpp/xmpp.h"

#include <QAction>
#include <QGroupBox>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <algorithm>
#include <utility>

void TForm1::BtnSubPageClick()
{
    ReportExceptions([this] {
        // From what is shown: a hand-edited count beyond the limits builds 0 or 7 pages.
        const int n = std::clamp(m_dashboard.ReadPageCount(), 0, Card::MaxPages);
        if (n != 0)
            m_dashboard.SetPageCount(n - 1);
    });
}

// The new page is shown, and one never made before (no name, no group boxes) opens in the page
// editor at once: an unnamed empty page is of no use until it has been set up.
void TForm1::BtnAddPageClick()
{
    QPointer<QWidget> added;
    bool empty = false;
    ReportExceptions([this, &added, &empty] {
        const int n = std::clamp(m_dashboard.ReadPageCount(), 0, Card::MaxPages);
        if (n >= Card::MaxPages)
            return;
        m_dashboard.SetPageCount(n + 1);
        if (size_t(n) >= m_dashboard.Pages.size())
            return;
        const TCard& page = *m_dashboard.Pages[size_t(n)];
        added = page.sheet.get();
        PageControl2->setCurrentWidget(added);
        TCardProp props;
        m_dashboard.ReadPageName(added, props);
        empty = props.name.isEmpty() && page.groupBoxes.empty();
    });
    if (added && empty)
        EditPage(added);
}

// The command sets the opposite of the raw bit last seen, whatever the panel's invert says.
void TForm1::OutputPortClick(QWidget* body)
{
    // A click that reaches us while a poll waits for the agent is carried out once it is done,
    // from the state that poll brings.
    if (m_agentWaiting) {
        m_heldOutputClicks.push_back(body);
        return;
    }
    ReportExceptions([this, body] {
        const uint8_t b = m_dashboard.OutputPortByte(body);
        const int k = tagOf(body);
        const bool on = k >= 0 && k < 8 && (b >> k) & 1;
        const QString command = QStringLiteral("at+port") + QString::number(k)
            + (on ? QStringLiteral("=0") : QStringLiteral("=1"));
        // An agent that has gone would have the command stored for it, and carried out hours
        // later by nobody's wish.
        if (XMPPMode->isChecked() && m_rejoining) {
            SayAgent(QStringLiteral("Agent %1 jest niedostępny; polecenia %2 nie wysłano.")
                         .arg(BareJid(PlRemoteJID->Caption()), command));
            return;
        }
        FrameBuffer data {};
        uint8_t n = 0;
        try {
            n = DeviceExchange(*Serial, *this, command, data);
        } catch (const EComPort& e) {
            // The line has gone (or is being opened again): the status bar says so, and the
            // click reaches no board.
            SerialRetry->Fail(e.Message());
            return;
        }
        if (n != 0)
            m_dashboard.ShowState(data.data(), n);
        else if (XMPPMode->isChecked() && !PlRemoteJID->Caption().isEmpty())
            AgentRefused(command);
    });
}

void TForm1::RunHeldOutputClicks()
{
    const std::vector<QPointer<QWidget>> held = std::exchange(m_heldOutputClicks, {});
    for (const QPointer<QWidget>& body : held) {
        // A rebuild of the dashboard meanwhile took the panel away.
        if (body)
            OutputPortClick(body);
    }
}

void TForm1::PgEditClick() { EditPage(PopupComponent(PgEditMenu)); }

void TForm1::PlEditClick() { EditPanel(qobject_cast<TPanel*>(PopupComponent(PlEditMenu))); }

void TForm1::EditPage(QWidget* page)
{
    // Only the dashboard's own tab sheets.
    QPointer<QWidget> sheet = page;
    if (!sheet || PageControl2->indexOf(sheet) < 0 || !Form4)
        return;
    Timer1->stop();
    ReportExceptions([this, &sheet] {
        TCardProp props;
        m_dashboard.ReadPageName(sheet, props);
        m_dashboard.CopyPageToGbxList(sheet);
        Form4->Prepare(props.name, m_dashboard.ReadGbxList(sheet));
        Form4->exec();
        // The dialog keeps the loop running: the link may have rebuilt the dashboard meanwhile.
        const PageEditResult result = Form4->Result();
        if (result == PageEditResult::NotSaved || !sheet)
            return;
        props.name = Form4->EdName->text();
        m_dashboard.WritePageName(sheet, props);
        if (result == PageEditResult::SavedAfterAdd)
            m_dashboard.AddGroupBoxes(sheet, m_dashboard.GbxList, Form4->GbxCount);
        else if (result == PageEditResult::Saved)
            m_dashboard.UpdateGroupBoxes(sheet, m_dashboard.GbxList);
    });
    StartPolling();
}

void TForm1::EditPanel(TPanel* panelBody)
{
    QPointer<TPanel> body = panelBody;
    if (!body)
        return;
    QPointer<QGroupBox> box = qobject_cast<QGroupBox*>(body->parentWidget());
    if (!box || !m_dashboard.FindPanel(box) || !Form2 || !Form3)
        return;
    Timer1->stop();
    ReportExceptions([this, &body, &box] {
        const int k = tagOf(body);
        TPanelProp props;
        m_dashboard.FindPanel(box)->LoadProps(k, props);
        const QString caption = box->title() + QStringLiteral(" - ") + body->objectName();
        const bool gauge = body->objectName().contains(QLatin1String("GAUGE"));
        if (!gauge) {
            Form2->LoadFrom(props);
            Form2->setWindowTitle(caption);
            Form2->exec();
        } else {
            Form3->LoadFrom(props);
            Form3->setWindowTitle(caption);
            Form3->exec();
        }
        // A rebuild while the dialog was open took the panel away: nothing to save it to.
        Panel* panel = box ? m_dashboard.FindPanel(box) : nullptr;
        if (!body || !panel)
            return;
        if (!gauge && Form2->Saved()) {
            Form2->SaveTo(props);
            panel->SaveProps(k, props);
            body->SetCaption(Form2->EdName->text());
        } else if (gauge && Form3->Saved()) {
            // A gauge shows its name in its own label; a caption would be drawn across it.
            Form3->SaveTo(props);
            panel->SaveProps(k, props);
        }
    });
    StartPolling();
}

namespace {

// The page of the dashboard's set that a tab sheet shows.
const TCard* PageOf(const Card& dashboard, const QWidget* sheet)
{
    for (const auto& page : dashboard.Pages) {
        if (sheet && page->sheet.get() == sheet)
            return page.get();
    }
    return nullptr;
}

bool HasPanels(const TCard* page)
{
    if (!page)
        return false;
    return std::any_of(page->panels.begin(), page->panels.end(),
        [](const std::unique_ptr<Panel>& p) { return !p->Objs.empty(); });
}

// Menu texts take "&" as the mark of a shortcut letter.
QString MenuText(QString text) { return text.replace(QLatin1Char('&'), QLatin1String("&&")); }

}

// The commands follow what the window shows as the menu opens: the page buttons are enabled
// exactly while a set is built.
void TForm1::MnDashboardClick()
{
    const bool built = BtnAddPage->isEnabled();
    QWidget* sheet = built ? PageControl2->currentWidget() : nullptr;
    const int pages = built ? PageControl2->count() : 0;
    MnDashboardHint->setVisible(!built);
    MnPageEdit->setEnabled(sheet != nullptr);
    const QString pageName
        = sheet ? PageControl2->tabText(PageControl2->currentIndex()) : QString();
    MnPageEdit->setText(pageName.isEmpty()
            ? QStringLiteral("Konfiguracja karty...")
            : QStringLiteral("Konfiguracja karty „%1”...").arg(MenuText(pageName)));
    MnPanelEdit->menuAction()->setEnabled(HasPanels(PageOf(m_dashboard, sheet)));
    MnAddPage->setEnabled(built && pages < Card::MaxPages);
    MnSubPage->setEnabled(built && pages > 0);
    MnFetchDashboard->setVisible(XMPPMode->isChecked());
    MnFetchDashboard->setEnabled(XMPPMode->isChecked() && m_client.Authenticated
        && !PlRemoteJID->Caption().isEmpty() && !m_rejoining);
}

void TForm1::MnPageEditClick() { EditPage(PageControl2->currentWidget()); }

// One entry per panel of the page shown: its group box's caption and its name, or the panel's
// component name while it has none.
void TForm1::MnPanelEditClick()
{
    MnPanelEdit->clear();
    const TCard* page = PageOf(m_dashboard, PageControl2->currentWidget());
    if (!page)
        return;
    ReportExceptions([this, page] {
        for (const auto& panel : page->panels) {
            const QString boxCaption = panel->GroupBox ? panel->GroupBox->title() : QString();
            for (const auto& obj : panel->Objs) {
                TPanel* body = obj->body.get();
                TPanelProp props;
                panel->LoadProps(tagOf(body), props);
                QString name = panel->IsGauge ? props.gaugeName : props.portName;
                if (name.isEmpty())
                    name = body->objectName();
                const QString text
                    = boxCaption.isEmpty() ? name : boxCaption + QStringLiteral(" - ") + name;
                QAction* item = MnPanelEdit->addAction(MenuText(text));
                item->setObjectName(body->objectName());
                connect(item, &QAction::triggered, this,
                    [this, target = QPointer<TPanel>(body)] { EditPanel(target); });
            }
        }
    });
}
