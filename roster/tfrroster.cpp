// SPDX-License-Identifier: GPL-3.0-or-later
// The roster window: the list of contacts and resources, choosing, adding and removing agents.
#include "roster/tfrroster.h"

#include "platform/widgets/message_box.h"
#include "platform/widgets/tpanel.h"
#include "xmpp/xml_element.h"
#include "xmpp/xmpp.h"

#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTableWidget>

namespace {

const QString kRosterNs = QStringLiteral("jabber:iq:roster");
const QString kBots = QStringLiteral("Bots");
const QString kOwn = QStringLiteral("Own");

void Warn(const QString& text, const QString& caption)
{
    MessageBox(text, caption, MbIcon::Warning, MbButtons::Ok);
}

}

bool AgentJidValid(const QString& jid)
{
    const qsizetype at = jid.indexOf(QLatin1Char('@'));
    if (at <= 0 || jid.count(QLatin1Char('@')) != 1)
        return false;
    const QString domain = jid.mid(at + 1);
    // A server on this PC or the LAN by its single-label name, as the login dialog takes it;
    // without it an account that logs in could never add an agent on its own server.
    if (domain == QLatin1String("localhost") || domain.startsWith(QLatin1String("localhost/")))
        return true;
    const qsizetype dot = domain.indexOf(QLatin1Char('.'));
    if (dot <= 0)
        return false;
    if (domain.size() - dot - 1 < 2)
        return false;
    return !domain.contains(QStringLiteral(".."));
}

TFrRoster::TFrRoster(XMPP& client, TPanel* remoteJid, TPanel* server, QWidget* parent)
    : QDialog(parent)
    , m_client(client)
    , m_remoteJid(remoteJid)
    , m_server(server)
{
    setObjectName(QStringLiteral("FrRoster"));
    setWindowTitle(QStringLiteral("Lista agentów"));
    setFixedSize(990, 396);

    LvRoster = new QTableWidget(0, 4, this);
    LvRoster->setObjectName(QStringLiteral("LvRoster"));
    LvRoster->setGeometry(8, 8, 974, 300);
    LvRoster->setHorizontalHeaderLabels({ QStringLiteral("JID"), QStringLiteral("Grupa"),
        QStringLiteral("Zasób"), QStringLiteral("Status") });
    const int widths[] = { 200, 80, 350, 320 };
    for (int c = 0; c < 4; ++c)
        LvRoster->setColumnWidth(c, widths[c]);
    LvRoster->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    LvRoster->verticalHeader()->hide();
    LvRoster->setShowGrid(true);
    LvRoster->setSelectionBehavior(QAbstractItemView::SelectRows);
    LvRoster->setSelectionMode(QAbstractItemView::SingleSelection);
    LvRoster->setEditTriggers(QAbstractItemView::NoEditTriggers);
    LvRoster->setWordWrap(false);
    LvRoster->setContextMenuPolicy(Qt::CustomContextMenu);

    GbNewAgent = new QGroupBox(QStringLiteral("Nowy agent"), this);
    GbNewAgent->setObjectName(QStringLiteral("GbNewAgent"));
    GbNewAgent->setGeometry(8, 316, 974, 70);
    LbJID = new QLabel(QStringLiteral("JID:"), GbNewAgent);
    LbJID->setObjectName(QStringLiteral("LbJID"));
    LbJID->setGeometry(12, 30, 32, 24);
    EdJID = new QLineEdit(GbNewAgent);
    EdJID->setObjectName(QStringLiteral("EdJID"));
    EdJID->setGeometry(48, 30, 400, 24);
    BtnAdd = new QPushButton(QStringLiteral("Dodaj"), GbNewAgent);
    BtnAdd->setObjectName(QStringLiteral("BtnAdd"));
    BtnAdd->setGeometry(458, 29, 90, 26);
    // Enter in the field adds; it must not close the window as a default button would.
    BtnAdd->setAutoDefault(false);

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    Usu1 = PopupMenu1->addAction(QStringLiteral("Usuń"));
    Usu1->setObjectName(QStringLiteral("Usu1"));

    connect(LvRoster, &QTableWidget::itemSelectionChanged, this, &TFrRoster::LvRosterSelectItem);
    connect(LvRoster, &QTableWidget::cellDoubleClicked, this, &TFrRoster::LvRosterDblClick);
    connect(LvRoster, &QWidget::customContextMenuRequested, this, &TFrRoster::PopupAt);
    connect(BtnAdd, &QPushButton::clicked, this, &TFrRoster::BtnAddClick);
    connect(EdJID, &QLineEdit::returnPressed, this, &TFrRoster::BtnAddClick);
    connect(Usu1, &QAction::triggered, this, &TFrRoster::Usu1Click);
}

QString TFrRoster::OwnJid() const { return m_client.UserName + QLatin1Char('@') + m_client.Server; }

void TFrRoster::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    FormShow();
}

void TFrRoster::done(int result)
{
    FormClose();
    QDialog::done(result);
}

void TFrRoster::FormShow()
{
    if (m_server) {
        m_server->SetCaption(QString());
        m_server->SetColor(clBtnFace);
    }
    for (auto it = m_client.Roster.cbegin(); it != m_client.Roster.cend(); ++it) {
        if (Probed.count(it.key()))
            continue;
        Probed[it.key()] = true;
        if (it.value().group == kBots)
            m_client.SendMessageTo(
                it.key(), QString(), QStringLiteral("at+itworks?"), QStringLiteral("chat"));
    }
    RefreshList();
}

void TFrRoster::RefreshList()
{
    if (SelectedRow)
        return;
    // A chosen agent that goes away stays chosen: the main window says so and polls it again
    // once it is back.
    Rows.clear();
    for (auto it = m_client.Roster.cbegin(); it != m_client.Roster.cend(); ++it) {
        const QString group = it.value().group.isEmpty() ? kOwn : it.value().group;
        bool listed = false;
        for (auto p = it.value().presence.cbegin(); p != it.value().presence.cend(); ++p) {
            Rows.push_back({ it.key(), group, p.key(), p.value().status });
            listed = true;
        }
        if (!listed)
            Rows.push_back({ it.key(), group, QString(), QString() });
    }

    const QSignalBlocker quiet(LvRoster);
    LvRoster->clearContents();
    LvRoster->setRowCount(int(Rows.size()));
    for (int r = 0; r < int(Rows.size()); ++r) {
        const TRosterList& row = Rows[size_t(r)];
        const QString texts[] = { row.jid, row.group, row.resource, row.status };
        for (int c = 0; c < 4; ++c)
            LvRoster->setItem(r, c, new QTableWidgetItem(texts[c]));
    }
}

void TFrRoster::LvRosterSelectItem()
{
    const QList<QTableWidgetSelectionRange> ranges = LvRoster->selectedRanges();
    if (ranges.isEmpty() || ranges.first().topRow() >= int(Rows.size()))
        SelectedRow.reset();
    else
        SelectedRow = ranges.first().topRow();
}

void TFrRoster::LvRosterDblClick()
{
    if (!SelectedRow || *SelectedRow >= int(Rows.size()))
        return;
    const TRosterList row = Rows[size_t(*SelectedRow)];
    const QString caption = QStringLiteral("Błąd połączenia");
    if ((row.group != kOwn && row.group != kBots)
        || (!row.resource.isEmpty() && !row.resource.contains(QLatin1String("Serwer/")))) {
        Warn(QStringLiteral("Ten agent nie jest kompatybilny."), caption);
        return;
    }
    if (row.resource.isEmpty()) {
        Warn(QStringLiteral("Ten agent nie jest aktualnie dostępny."), caption);
        return;
    }
    if (m_remoteJid) {
        m_remoteJid->SetCaption(row.jid + QLatin1Char('/') + row.resource);
        m_remoteJid->SetColor(clWhite);
    }
    accept();
}

void TFrRoster::BtnAddClick()
{
    const QString jid = EdJID->text();
    if (jid.isEmpty())
        return;
    if (!AgentJidValid(jid)) {
        Warn(QStringLiteral("Wartość w polu \"JID\" jest nieprawidłowa."),
            QStringLiteral("Nieprawidłowe dane"));
        return;
    }
    EdJID->clear();
    // Prosody 0.12 and ejabberd 23.01 both take the "to" (RFC 6121 has a client's value other
    // than "remove" ignored): the item is stored as "none" until the agent approves.
    m_client.SendQuery(OwnJid(), kRosterNs, QStringLiteral("set"),
        QStringLiteral("<item subscription='to' jid='") + EscapeXml(jid)
            + QStringLiteral("'><group>") + kBots + QStringLiteral("</group></item>"));
    m_client.SendPresenceTo(QStringLiteral("subscribe"), jid,
        QStringLiteral("Witaj! Chce subskrybowac Twoj status obecnosci"));
}

void TFrRoster::Usu1Click()
{
    if (!SelectedRow || *SelectedRow >= int(Rows.size()))
        return;
    const QString jid = Rows[size_t(*SelectedRow)].jid;
    if (jid == OwnJid()) {
        Warn(QStringLiteral("Nie można usunąć własnego JID z rostera."),
            QStringLiteral("Błąd usuwania"));
        return;
    }
    if (MessageBox(
            QStringLiteral("Czy napewno chcesz usunąć JID: ") + jid + QStringLiteral(" z rostera?"),
            QStringLiteral("Potwierdź"), MbIcon::Question, MbButtons::YesNoCancel)
        != MbAnswer::Yes)
        return;
    m_client.SendQuery(OwnJid(), kRosterNs, QStringLiteral("set"),
        QStringLiteral("<item subscription='remove' jid='") + EscapeXml(jid)
            + QStringLiteral("'></item>"));
    m_client.SendPresenceTo(QStringLiteral("unsubscribe"), jid, QString());
    m_client.SendPresenceTo(QStringLiteral("unsubscribed"), jid, QString());
    accept();
    m_client.SendQuery(QString(), kRosterNs, QStringLiteral("get"), QString());
}

void TFrRoster::FormClose()
{
    Probed.clear();
    SelectedRow.reset();
    // The next opening starts with nothing selected, as SelectedRow says.
    const QSignalBlocker quiet(LvRoster);
    LvRoster->clearSelection();
}

void TFrRoster::PopupAt(const QPoint& pos)
{
    PopupMenu1->popup(LvRoster->viewport()->mapToGlobal(pos));
}
