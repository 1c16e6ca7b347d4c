// The serial side of the main window: opening and closing the port, its setup, the HC-12 radio
// channel and the poll timer.
#include "app/link_status.h"
#include "app/settings_files.h"
#include "app/tform1.h"
#include "dashboard/card.h"
#include "device/device_exchange.h"
#include "device/hc12.h"
#include "device/serial_transport.h"
#include "platform/client_socket.h"
#include "platform/com_port.h"
#include "platform/ini_file.h"
#include "platform/widgets/com_port_setup.h"
#include "platform/widgets/message_box.h"
#include "platform/widgets/tpanel.h"
#include "xmpp/xmpp.h"

#include <QComboBox>
#include <QMenu>
#include <QTimer>

QString TForm1::SerialSet() const { return SerialSetName(Serial->Port(), ChannelText); }

void TForm1::SetSettingsItemsEnabled(bool enabled)
{
    PortCOM->setEnabled(enabled);
    XMPPSetup->setEnabled(enabled);
}

void TForm1::SerialModeClick() { SerialOpen(); }

void TForm1::SerialOpen()
{
    ReportExceptions([this] {
        try {
            Serial->Open();
        } catch (const EComPort& e) {
            SetLinkStatus(PlSerial, LinkStatus::Error);
            MessageBox(SerialOpenErrorText(e.Code(), Serial->Port()), SerialPortErrorCaption(),
                MbIcon::Warning);
        }
    });
}

void TForm1::SerialClose()
{
    try {
        Serial->Close();
    } catch (const EComPort&) {
        MessageBox(SerialCloseFailedText(), SerialPortErrorCaption(), MbIcon::Warning);
    }
    // Stored after every close, so that the port chosen last opens at the next start.
    ReportExceptions([this] { Serial->StoreSettings(kSerialConfigFile); });
}

void TForm1::SerialAfterOpen()
{
    MnConnect->menuAction()->setEnabled(false);
    MnDisconnect->setEnabled(true);
    SerialMode->setChecked(true);
    XMPPMode->setChecked(false);
    SetSettingsItemsEnabled(false);

    CbSelChan->setEnabled(HC12Mode->isChecked());
    HC12Mode->setEnabled(false);
    FillChannelList();
    ChannelText = NoChannelText();
    SetLinkStatus(PlSerial, LinkStatus::Connected);

    if (!HC12Mode->isChecked()) {
        Timer1->start();
    } else if (const std::optional<int> channel = Hc12QueryChannel(*Serial, *this)) {
        // Selected by the program: no change event, and a number outside the list selects none.
        const QSignalBlocker quiet(CbSelChan);
        CbSelChan->setCurrentIndex(*channel >= 1 && *channel <= kHc12Channels ? *channel - 1 : -1);
        ChannelText = ChannelLabel(*channel);
    }

    m_dashboard.Build(PageControl2, PgEditMenu, SerialSet());
    PlServer->setEnabled(true);
    PlServer->SetCaption(QStringLiteral("Włącz serwer"));
}

void TForm1::SerialAfterClose()
{
    SetLinkStatus(PlSerial, LinkStatus::Disconnected);
    MnConnect->menuAction()->setEnabled(true);
    MnDisconnect->setEnabled(false);
    SerialMode->setChecked(false);
    HC12Mode->setEnabled(true);
    Timer1->stop();
    CbSelChan->setEnabled(false);
    {
        const QSignalBlocker quiet(CbSelChan);
        CbSelChan->clear();
    }
    PlServer->setEnabled(false);
    PlServer->SetColor(clBtnFace);
    PlServer->SetCaption(QString());
    m_dashboard.Clear();
    SetSettingsItemsEnabled(true);
    // Server mode ends with the port, and so does waiting to log in again.
    StopXMPPReconnect();
    if (XMPPSocket->Active())
        CloseXMPPConnection();
}

void TForm1::PortCOMClick()
{
    ShowComPortSetup(*Serial, this);
    // Stored whichever way the dialog ended.
    ReportExceptions([this] { Serial->StoreSettings(kSerialConfigFile); });
    ShowPortName();
}

void TForm1::FillChannelList()
{
    const QSignalBlocker quiet(CbSelChan);
    CbSelChan->clear();
    CbSelChan->addItems(ChannelLabels());
    CbSelChan->setCurrentIndex(-1);
}

void TForm1::HC12ModeClick()
{
    // The action has flipped its own mark already, as the original's click did by hand.
    ReportExceptions([this] {
        IniFile(kConfigFile)
            .WriteBool(QStringLiteral("Main"), QStringLiteral("HC12Mode"), HC12Mode->isChecked());
    });
}

void TForm1::CbSelChanChange()
{
    ReportExceptions([this] {
        const QString label = CbSelChan->currentText();
        bool switched = false;
        Hc12ChangeChannel(
            *Serial, *this, label,
            [this, &label, &switched] {
                ChannelText = label;
                switched = true;
            },
            [](const QString& text) { ShowMessage(text); });
        if (switched)
            m_dashboard.Build(PageControl2, PgEditMenu, SerialSet());
    });
}

void TForm1::Timer1Timer()
{
    FrameBuffer data {};
    uint8_t n = 0;
    try {
        n = DeviceExchange(*Serial, *this, QStringLiteral("at+state?"), data);
    } catch (const EComPort&) {
        PollFailed();
        return;
    }
    if (n > 0) {
        m_pollFailures.Success();
        ShowBoardAnswering(true);
        ReportExceptions([this, &data, n] { m_dashboard.ShowState(data.data(), n); });
        if (XMPPMode->isChecked()) {
            m_pollBlink = !m_pollBlink;
            PlServer->SetCaption(QStringLiteral("Odbiór danych..."));
            PlServer->SetColor(m_pollBlink ? clLime : clBtnFace);
        }
        return;
    }
    if (m_pollFailures.Failure() && XMPPMode->isChecked()) {
        PlServer->SetColor(clBtnFace);
        PlServer->SetCaption(QString());
    }
    if (m_pollFailures.Count() >= PollFailures::Limit)
        ShowBoardAnswering(false);
}

// One missed reply is no news on a radio link; the third in a row is: the board (or the agent in
// client mode) has stopped answering, and the values shown are no longer current.
void TForm1::ShowBoardAnswering(bool answering)
{
    m_dashboard.SetStale(!answering);
    if (SerialMode->isChecked())
        SetLinkStatus(PlSerial, answering ? LinkStatus::Connected : LinkStatus::NotAnswering);
}

// Polling stays off until one of its starters runs again; the link itself stays open.
void TForm1::PollFailed()
{
    Timer1->stop();
    QString text;
    if (SerialMode->isChecked()) {
        text
            = QStringLiteral("Wystąpił błąd komunikacji z urządzeniem na porcie ") + Serial->Port();
        SetLinkStatus(PlSerial, LinkStatus::Error);
    } else if (XMPPMode->isChecked()) {
        text = QStringLiteral("Wystąpił błąd zdalnej komunikacji XMPP");
        PlServer->SetColor(clBtnFace);
        PlServer->SetCaption(QString());
    }
    MessageBox(text, QStringLiteral("Błąd komunikacji"), MbIcon::Warning);
}

bool TForm1::SerialModeMarked() const { return SerialMode->isChecked(); }

bool TForm1::XMPPModeMarked() const { return XMPPMode->isChecked(); }

QString TForm1::RemoteJID() const { return PlRemoteJID->Caption(); }

// While the PC serves its board the clients' commands are its only traffic with the board: a
// chart press or a relayed request ending must not start local polling beside them.
void TForm1::StartPolling()
{
    if (!Timer2->isActive())
        Timer1->start();
}

void TForm1::StopPolling() { Timer1->stop(); }

void TForm1::ShowSerialPortError(const QString& text)
{
    MessageBox(text, SerialPortErrorCaption(), MbIcon::Warning);
}
