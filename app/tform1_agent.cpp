// SPDX-License-Identifier: GPL-3.0-or-later
// Client mode's agent: the set its dashboard is stored under, the dashboard fetched from it, and
// what the window says of it where the serial port's status would be.
#include "app/tform1.h"
#include "dashboard/card.h"
#include "layout/agent_set.h"
#include "layout/layout_store.h"
#include "platform/ini_file.h"
#include "platform/widgets/message_box.h"
#include "platform/widgets/tpanel.h"
#include "server/chat_request.h"
#include "server/dashboard_answer.h"
#include "xmpp/xmpp.h"

#include <QComboBox>
#include <QFontMetrics>
#include <QLabel>
#include <QTimer>
#include <utility>

namespace {

const QString kInvalidData = QStringLiteral("Nieprawidłowe dane");

// How many lines of its font the label has room for.
constexpr int kStateLines = 2;

}

// The client drives no serial port: its status would only say "Rozłączony" about a port that is
// not used. The agent's words take its place.
void TForm1::XMPPModeToggled(bool checked)
{
    for (QWidget* serial : { static_cast<QWidget*>(LbCon), static_cast<QWidget*>(PlSerial),
             static_cast<QWidget*>(LbSelChan), static_cast<QWidget*>(CbSelChan) })
        serial->setVisible(!checked);
    LbRemoteState->setVisible(checked);
    if (!checked)
        SayAgent(QString());
}

void TForm1::SayAgent(const QString& words)
{
    const QFontMetrics metrics(LbRemoteState->font());
    const int room = LbRemoteState->width() * kStateLines - metrics.averageCharWidth() * 4;
    LbRemoteState->setText(metrics.elidedText(words, Qt::ElideRight, room));
    LbRemoteState->setToolTip(words);
}

QString TForm1::AgentSet() const
{
    return AgentSetName(PlRemoteJID->Caption(), IniFile(CardsIniPath()).Read());
}

void TForm1::BuildAgentDashboard()
{
    ReportExceptions([this] { m_dashboard.Build(PageControl2, PgEditMenu, AgentSet()); });
}

void TForm1::AgentChosen()
{
    m_refusalBoxShown = false;
    m_agentSilenceSaid = false;
    m_rejoining = false;
    SayAgent(QString());
    BuildAgentDashboard();
    // Listed, but gone since: it is polled once it is back.
    if (!AgentOnline()) {
        m_rejoining = true;
        ShowAgentAbsent();
        return;
    }
    if (!SetStored(IniFile(CardsIniPath()).Read(), AgentSet()))
        FetchAgentDashboard(false);
    Timer1->setInterval(PollMs);
    Timer1->start();
}

void TForm1::MnFetchDashboardClick()
{
    const QString agent = PlRemoteJID->Caption();
    if (!XMPPMode->isChecked() || agent.isEmpty() || !m_client.Authenticated)
        return;
    if (SetStored(IniFile(CardsIniPath()).Read(), AgentSet())
        && MessageBox(QStringLiteral("Zastąpić pulpit tej płytki pulpitem, który przechowuje "
                                     "agent %1?\nStrony zbudowane tutaj dla tej płytki zostaną "
                                     "usunięte.")
                          .arg(BareJid(agent)),
               QStringLiteral("Potwierdź"), MbIcon::Question, MbButtons::YesNo)
            != MbAnswer::Yes)
        return;
    FetchAgentDashboard(true);
}

// What comes is checked whole before anything is written, and written to the set of the agent's
// bare JID, port and channel, which a renamed PC keeps; the set of its full JID goes, as it
// would be found first.
void TForm1::FetchAgentDashboard(bool fromMenu)
{
    const QString agent = PlRemoteJID->Caption();
    const QString name = BareJid(agent);
    const bool polling = Timer1->isActive();
    Timer1->stop();
    SayAgent(QStringLiteral("Pobieranie pulpitu od agenta %1...").arg(name));
    QString reply;
    // Right after the roster window has probed its agents their replies may still be on the
    // way: only a server's words answer the request.
    const bool answered = AskAgent(agent, DashboardRequestText(), reply, MayAnswerDashboardRequest);
    // The connection or the choice may have changed while the request waited.
    if (!XMPPMode->isChecked() || PlRemoteJID->Caption() != agent)
        return;
    const DashboardAnswerReading answer
        = answered ? ReadDashboardAnswer(reply) : DashboardAnswerReading {};
    QString words;
    QString boxCaption = QStringLiteral("Pulpit agenta");
    bool box = fromMenu;
    if (!answered) {
        words = QStringLiteral("Agent %1 nie odpowiedział na prośbę o pulpit (starsza wersja "
                               "programu albo brak połączenia).")
                    .arg(name);
    } else if (answer.kind == DashboardAnswerKind::NoDashboard) {
        words = QStringLiteral("Agent %1 nie ma zapisanego pulpitu swojej płytki; strony można "
                               "dodać tutaj przyciskiem +.")
                    .arg(name);
    } else if (answer.kind == DashboardAnswerKind::Other) {
        words = QStringLiteral("Agent %1 nie przysłał pulpitu, odpowiedział: %2")
                    .arg(name, answer.text);
    } else if (answer.kind == DashboardAnswerKind::Refused) {
        words = QStringLiteral("Pulpit od agenta %1 odrzucony: %2. Nic nie zapisano.")
                    .arg(name, answer.error);
        boxCaption = kInvalidData;
        box = true;
    } else {
        const QString stable = AgentStableSet(agent);
        const QString set = stable.isEmpty() ? agent : stable;
        if (!SetNameUsable(set)) {
            words = QStringLiteral("Pulpitu od agenta %1 nie można zapisać: jego nazwa nie może "
                                   "być nazwą sekcji w Cards.ini.")
                        .arg(name);
            boxCaption = kInvalidData;
            box = true;
        } else {
            bool written = false;
            ReportExceptions([&] {
                ReplaceStoredLayout(
                    set, answer.pages, set == agent ? QStringList() : QStringList { agent });
                written = true;
            });
            if (!written) {
                words = QStringLiteral("Pulpitu od agenta %1 nie zapisano.").arg(name);
                box = false;
            } else {
                m_dashboard.Clear();
                BuildAgentDashboard();
                words = QStringLiteral("Pulpit pobrany od agenta %1 (stron: %2).")
                            .arg(name)
                            .arg(answer.pages.size());
                box = false;
            }
        }
    }
    SayAgent(words);
    if (box)
        MessageBox(words, boxCaption, MbIcon::Warning);
    if (polling)
        StartPolling();
}

// The agent is still chosen: it comes back under the same full JID when its PC serves again.
void TForm1::AgentStoppedServing()
{
    Timer1->stop();
    m_rejoining = true;
    m_dashboard.SetStale(true);
    PlRemoteJID->SetColor(clBtnFace);
    PlServer->SetColor(clBtnFace);
    PlServer->SetCaption(QStringLiteral("Agent niedostępny"));
    PlServer->setToolTip(QStringLiteral("Agent %1 przestał udostępniać płytkę; odpytywanie wznowi "
                                        "się samo, gdy znów ją udostępni.")
                             .arg(PlRemoteJID->Caption()));
    SayAgent(QStringLiteral("Agent %1 przestał udostępniać płytkę; odpytywanie wznowi się samo, "
                            "gdy znów ją udostępni.")
                 .arg(BareJid(PlRemoteJID->Caption())));
}

// A frame never comes with words: what came instead is the agent's refusal, said in the status
// bar every time and in a box the first time for this agent.
void TForm1::AgentRefused(const QString& command)
{
    const QString name = BareJid(PlRemoteJID->Caption());
    if (!m_lastAgentAnswer) {
        SayAgent(QStringLiteral("Agent %1 nie odpowiedział na polecenie %2.").arg(name, command));
        return;
    }
    // Base64 has no blanks; an answer with them is words.
    const QString words = m_lastAgentAnswer->contains(u' ')
        ? ShownWords(*m_lastAgentAnswer)
        : QStringLiteral("uszkodzona odpowiedź");
    SayAgent(QStringLiteral("%1: %2").arg(command, words));
    if (std::exchange(m_refusalBoxShown, true))
        return;
    MessageBox(QStringLiteral("Agent %1 nie wykonał polecenia %2:\n\n%3").arg(name, command, words),
        QStringLiteral("Odmowa agenta"), MbIcon::Warning);
}
