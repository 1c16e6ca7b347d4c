// SPDX-License-Identifier: GPL-3.0-or-later
// Start-up and the connection settings: Konfiguracja.ini, the XMPP account and the window's close.
#include "app/link_status.h"
#include "app/password_store.h"
#include "app/tform1.h"
#include "dashboard/card.h"
#include "dialogs/tfrxmpplogin.h"
#include "platform/client_socket.h"
#include "platform/com_port.h"
#include "platform/com_port_settings.h"
#include "platform/ini_file.h"
#include "platform/settings_files.h"
#include "platform/widgets/message_box.h"
#include "platform/widgets/tag.h"
#include "roster/tfraccess.h"
#include "xmpp/password_scramble.h"
#include "xmpp/xmpp.h"
#include "xmpp/xmpp_settings.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTimer>

namespace {

const QString kMain = QStringLiteral("Main");
const QString kXmpp = QStringLiteral("XMPP");

QString Account(const QString& userName, const QString& server)
{
    return userName + QLatin1Char('@') + server;
}

}

void TForm1::FormCreate()
{
    // Said once per change of the file, after the handler that read it has finished: a box
    // opened in the middle of reading the dashboard would run the event loop inside that read.
    SetIniFileTooLargeHandler([](const QString& text) {
        QTimer::singleShot(0, qApp,
            [text] { MessageBox(text, QStringLiteral("Błąd pliku ustawień"), MbIcon::Warning); });
    });
    ReportExceptions([this] {
        const IniFile ini(kConfigFile);
        HC12Mode->setChecked(ini.ReadBool(kMain, QStringLiteral("HC12Mode"), false));
        m_client.UserName = ini.ReadString(kXmpp, QStringLiteral("username"), QString());
        m_client.Password
            = UnscramblePassword(ini.ReadString(kXmpp, QStringLiteral("password"), QString()));
        const QString server = ini.ReadString(kXmpp, QStringLiteral("server"), QString());
        XMPPSocket->SetHost(server);
        // The keyring only ever holds a password the user asked to keep.
        if (ini.ReadBool(kXmpp, QStringLiteral("save_password"), false)) {
            if (auto saved = PasswordStore::Read(Account(m_client.UserName, server)))
                m_client.Password = *saved;
        }

        m_dashboard.PanelMenu = PlEditMenu;
        m_dashboard.BoxMenu = GbxMenu;
        m_dashboard.LocalCharts = true;
        m_dashboard.OnOutputClick = [this](QWidget* body) { OutputPortClick(body); };
        m_dashboard.OnChartClick = [this](const ChartPress& press) { ChartButtonPress(press); };

        PortCOM->setEnabled(true);
        Serial->LoadSettings(kSerialConfigFile);
        // No monitoring thread: all reading is the transfers' own wait.
        Serial->SetRxCharNotifications(false);
        ShowPortName();

        MnConnect->menuAction()->setEnabled(true);
        MnDisconnect->setEnabled(false);

        m_client.ClientName = QStringLiteral("Moxtrel");
        m_client.ClientVersion = QStringLiteral("1.1");
        XMPPSocket->SetPort(5222);
        // A server on another port, TLS and a certificate the user chose to trust.
        ApplyXmppSettings(ReadXmppSettings(ini), m_client, *XMPPSocket);

        SetLinkStatus(PlSerial, LinkStatus::Disconnected);
        SetLinkStatus(PlXMPP, LinkStatus::Disconnected);
    });
    // Whatever went wrong above, the window opens where it was left.
    RestoreWindowPlace();
}

void TForm1::XMPPSetupClick()
{
    if (!FrXMPPLogin)
        return;
    ReportExceptions([this] {
        IniFile ini(kConfigFile);
        TFrXMPPLogin* dlg = FrXMPPLogin;
        dlg->EdUsername->setText(ini.ReadString(kXmpp, QStringLiteral("username"), QString()));
        dlg->EdServer->setText(
            JoinServerAddress(ini.ReadString(kXmpp, QStringLiteral("server"), QString()),
                ReadXmppSettings(ini).Port));
        dlg->EdPassword->setText(m_client.Password);
        dlg->ChbxSavePassword->setChecked(
            ini.ReadBool(kXmpp, QStringLiteral("save_password"), false));
        dlg->SetKeyringAvailable(PasswordStore::Available());

        setTag(dlg, 0);
        dlg->exec();
        if (tagOf(dlg) != 0)
            ApplyLoginDialog(ini);
    });
}

// The dialog writes each change to the file itself; serving reads the list from there at every
// command (XMPPMessage), so nothing needs handing over here.
void TForm1::AccessSetupClick()
{
    TFrAccess dlg(kConfigFile, this);
    dlg.exec();
}

// Each write may throw; a refused write ends the command there, leaving memory as it was.
void TForm1::ApplyLoginDialog(IniFile& ini)
{
    TFrXMPPLogin* dlg = FrXMPPLogin;
    const QString userName = dlg->EdUsername->text();
    // The field may name a port after the host; the account's domain is the host alone.
    const ServerAddress address = SplitServerAddress(dlg->EdServer->text());
    const QString server = address.Host;
    const QString password = dlg->EdPassword->text();
    const bool save = dlg->ChbxSavePassword->isChecked();
    const QString oldAccount = Account(ini.ReadString(kXmpp, QStringLiteral("username"), QString()),
        ini.ReadString(kXmpp, QStringLiteral("server"), QString()));
    const QString account = Account(userName, server);

    ini.WriteString(kXmpp, QStringLiteral("username"), userName);
    ini.WriteString(kXmpp, QStringLiteral("server"), server);
    StoreXmppPort(ini, address.Port);
    if (oldAccount != account)
        PasswordStore::Remove(oldAccount);
    if (save && PasswordStore::Write(account, password)) {
        ini.WriteString(kXmpp, QStringLiteral("password"), QString());
    } else if (save) {
        ini.WriteString(kXmpp, QStringLiteral("password"), ScramblePassword(password));
    } else {
        PasswordStore::Remove(account);
        ini.WriteString(kXmpp, QStringLiteral("password"), QString());
    }
    ini.WriteBool(kXmpp, QStringLiteral("save_password"), save);

    m_client.UserName = userName;
    m_client.Password = password;
    XMPPSocket->SetHost(server);
}

// The label is 60 pixels wide: a long name loses its beginning, where paths and names of one
// kind of adapter agree, and the whole name is in the tooltip.
void TForm1::ShowPortName()
{
    const QString name = Serial->Port();
    LbCon->setText(LbCon->fontMetrics().elidedText(
        PortShortName(name), Qt::ElideLeft, LbCon->contentsRect().width()));
    LbCon->setToolTip(name);
}

void TForm1::FormClose()
{
    StoreWindowPlace();
    MnDisconnectClick();
}

void TForm1::MnDisconnectClick()
{
    if (SerialMode->isChecked())
        SerialClose();
    if (XMPPMode->isChecked())
        CloseXMPPConnection();
}
