// SPDX-License-Identifier: GPL-3.0-or-later
// The serial side of the main window: opening and closing the port, its setup, the HC-12 radio
// channel and the poll timer.
#include "app/link_status.h"
#include "app/tform1.h"
#include "dashboard/card.h"
#include "device/device_exchange.h"
#include "device/hc12.h"
#include "device/serial_reopen.h"
#include "device/serial_transport.h"
#include "overview/tfroverview.h"
#include "platform/client_socket.h"
#include "platform/com_port.h"
#include "platform/ini_file.h"
#include "platform/settings_files.h"
#include "platform/widgets/com_port_setup.h"
#include "platform/widgets/message_box.h"
#include "platform/widgets/tpanel.h"
#include "xmpp/xmpp.h"

#include <QComboBox>
#include <QMenu>
#include <QTimer>
#include <utility>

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
    // The user's close ends the attempts; a lost port is closed already, and the window goes
    // back to idle all the same.
    const bool lost = SerialRetry->IsLost();
    SerialRetry->Stop();
    try {
        Serial->Close();
    } catch (const EComPort&) {
        MessageBox(SerialCloseFailedText(), SerialPortErrorCaption(), MbIcon::Warning);
    }
    if (lost)
        SerialAfterClose();
    // Stored after every close, so that the port chosen last opens at the next start.
    ReportExceptions([this] { Serial->StoreSettings(kSerialConfigFile); });
}

void TForm1::SerialAfterOpen()
{
    if (SerialRetry->Reopening()) {
        SerialAfterReopen();
        return;
    }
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
    PlSerial->setToolTip(QString());
    SerialRetry->Watch();

    // A module that fails in the middle of its query is an unplugged line like any other: the
    // window comes up in serial mode and the port is opened again until the query goes through.
    QString failure;
    if (!HC12Mode->isChecked()) {
        Timer1->start();
    } else {
        try {
            if (const std::optional<int> channel = Hc12QueryChannel(*Serial, *this)) {
                // Selected by the program: no change event, and a number outside the list
                // selects none.
                const QSignalBlocker quiet(CbSelChan);
                CbSelChan->setCurrentIndex(
                    *channel >= 1 && *channel <= kHc12Channels ? *channel - 1 : -1);
                ChannelText = ChannelLabel(*channel);
            }
        } catch (const EComPort& e) {
            failure = e.Message();
        }
    }

    m_dashboard.Build(PageControl2, PgEditMenu, SerialSet());
    PlServer->setEnabled(true);
    PlServer->SetCaption(QStringLiteral("Włącz serwer"));
    if (!failure.isEmpty())
        SerialRetry->Fail(failure);
}

// Opened again after a loss: the window is still in serial (or server) mode; only the radio's
// channel is asked again. An error here goes back to SerialRetry, which closes and tries on.
void TForm1::SerialAfterReopen()
{
    if (!HC12Mode->isChecked())
        return;
    const std::optional<int> channel = Hc12QueryChannel(*Serial, *this);
    if (!channel || ChannelLabel(*channel) == ChannelText)
        return;
    {
        const QSignalBlocker quiet(CbSelChan);
        CbSelChan->setCurrentIndex(*channel >= 1 && *channel <= kHc12Channels ? *channel - 1 : -1);
    }
    ChannelText = ChannelLabel(*channel);
    m_dashboard.Build(PageControl2, PgEditMenu, SerialSet());
}

// Said once per loss on PlSerial, the last values drawn grey. Someone watching the dashboard is
// also told in the failed poll's box, which closes by itself once the port is back; while the PC
// serves nobody may be there, so serving goes on with no answers (as for a board that does not
// answer) and no box until the port is back.
void TForm1::SerialLost(const QString&)
{
    Timer1->stop();
    m_dashboard.SetStale(true);
    SetLinkStatus(PlSerial, LinkStatus::Lost);
    PlSerial->setToolTip(QStringLiteral("Port %1 odłączony, ponawiam otwarcie co %2 s. "
                                        "„Rozłącz” kończy próby.")
                             .arg(Serial->Port())
                             .arg(SerialReopen::RetryMs / 1000));
    CbSelChan->setEnabled(false);
    // The adapter may come back under another name; choosing it gives this one up.
    PortCOM->setEnabled(true);
    if (SerialMode->isChecked() && !XMPPSession->KeepTrying() && !Timer2->isActive())
        ShowSerialLossBox();
}

// The box does not wait for its OK: the retries, which may bring the port back while it is
// open, go on from the event loop, and no handler runs inside a loop of the box's own.
void TForm1::ShowSerialLossBox()
{
    m_serialLossBox = std::make_unique<OpenMessageBox>(
        QStringLiteral("Wystąpił błąd komunikacji z urządzeniem na porcie ") + Serial->Port(),
        QStringLiteral("Błąd komunikacji"), MbIcon::Warning);
}

void TForm1::SerialBack()
{
    // What the box says is no longer so.
    m_serialLossBox.reset();
    SetLinkStatus(PlSerial, LinkStatus::Connected);
    PlSerial->setToolTip(QString());
    PortCOM->setEnabled(false);
    CbSelChan->setEnabled(HC12Mode->isChecked());
    m_pollFailures.Success();
    // With the radio, a channel query that went through has started polling already.
    if (!HC12Mode->isChecked())
        StartPolling();
}

void TForm1::SerialAfterClose()
{
    // Given up on for a while, not closed: the window stays as it is.
    if (SerialRetry->Reopening())
        return;
    SerialRetry->Stop();
    PlSerial->setToolTip(QString());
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
    if (XMPPSession->Active())
        CloseXMPPConnection();
}

void TForm1::PortCOMClick()
{
    const QString before = Serial->Port();
    ShowComPortSetup(*Serial, this);
    // Stored whichever way the dialog ended.
    ReportExceptions([this] { Serial->StoreSettings(kSerialConfigFile); });
    ShowPortName();
    // Another port chosen while the lost one was being waited for: that one is given up on.
    if (SerialRetry->IsLost() && Serial->Port() != before)
        SerialClose();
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
        try {
            Hc12ChangeChannel(
                *Serial, *this, label,
                [this, &label, &switched] {
                    ChannelText = label;
                    switched = true;
                },
                [](const QString& text) { ShowMessage(text); });
        } catch (const EComPort& e) {
            SerialRetry->Fail(e.Message());
        }
        if (switched)
            m_dashboard.Build(PageControl2, PgEditMenu, SerialSet());
    });
}

void TForm1::Timer1Timer()
{
    // Started again by one of the poll's starters while the port is away: SerialBack restarts it.
    if (SerialRetry->IsLost()) {
        Timer1->stop();
        return;
    }
    // The quiet after a relayed request is over: polling goes on at its own pace.
    if (Timer1->interval() != PollMs)
        Timer1->setInterval(PollMs);
    FrameBuffer data {};
    uint8_t n = 0;
    // The agent asked, as it was when asked: the wait may end with another chosen.
    const QString agent = XMPPMode->isChecked() ? PlRemoteJID->Caption() : QString();
    try {
        n = DeviceExchange(*Serial, *this, QStringLiteral("at+state?"), data);
    } catch (const EComPort& e) {
        // Only the serial path raises these: a wait or read on a line that has gone.
        SerialRetry->Fail(e.Message());
        return;
    }
    if (FrOverview && !agent.isEmpty())
        FrOverview->Watch->Observe(agent, data.data(), n);
    // A failed write has given the port up already (ShowSerialPortError).
    if (SerialRetry->IsLost())
        return;
    if (n > 0) {
        m_pollFailures.Success();
        ShowBoardAnswering(true);
        ReportExceptions([this, &data, n] { m_dashboard.ShowState(data.data(), n); });
        if (XMPPMode->isChecked()) {
            m_pollBlink = !m_pollBlink;
            PlServer->SetCaption(QStringLiteral("Odbiór danych..."));
            PlServer->SetColor(m_pollBlink ? clLime : clBtnFace);
            if (std::exchange(m_agentSilenceSaid, false))
                SayAgent(QString());
        }
        return;
    }
    if (m_pollFailures.Failure() && XMPPMode->isChecked()) {
        PlServer->SetColor(clBtnFace);
        PlServer->SetCaption(QString());
    }
    if (m_pollFailures.Count() >= PollFailures::Limit) {
        ShowBoardAnswering(false);
        // Online, yet silent: the agent's PC, or the board behind it, does not answer.
        if (XMPPMode->isChecked() && !PlRemoteJID->Caption().isEmpty() && !m_agentSilenceSaid) {
            m_agentSilenceSaid = true;
            SayAgent(QStringLiteral("Agent %1 nie odpowiada (albo jego płytka); wartości są "
                                    "ostatnimi odebranymi.")
                         .arg(BareJid(PlRemoteJID->Caption())));
        }
    }
}

// One missed reply is no news on a radio link; the third in a row is: the board (or the agent in
// client mode) has stopped answering, and the values shown are no longer current.
void TForm1::ShowBoardAnswering(bool answering)
{
    m_dashboard.SetStale(!answering);
    if (SerialMode->isChecked())
        SetLinkStatus(PlSerial, answering ? LinkStatus::Connected : LinkStatus::NotAnswering);
}

bool TForm1::SerialModeMarked() const { return SerialMode->isChecked(); }

bool TForm1::XMPPModeMarked() const { return XMPPMode->isChecked(); }

QString TForm1::RemoteJID() const { return PlRemoteJID->Caption(); }

void TForm1::StartPolling() { Timer1->start(); }

void TForm1::StopPolling() { Timer1->stop(); }

// A write that fails on an open port: the line is gone, as after a read error.
void TForm1::ShowSerialPortError(const QString& text)
{
    if (SerialMode->isChecked()) {
        SerialRetry->Fail(text);
        return;
    }
    MessageBox(text, SerialPortErrorCaption(), MbIcon::Warning);
}
