// Editing the dashboard on the main window: the page buttons, the page and panel dialogs and the
// output switches.
#include "app/tform1.h"
#include "dashboard/card.h"
#include "device/device_exchange.h"
#include "platform/com_port.h"
#include "platform/widgets/message_box.h"
#include "platform/widgets/tag.h"

void TForm1::BtnSubPageClick()
{
    ReportExceptions([this] {
        const int n = m_dashboard.ReadPageCount();
        if (n != 0)
            m_dashboard.SetPageCount(n - 1);
    });
}

void TForm1::BtnAddPageClick()
{
    ReportExceptions([this] {
        const int n = m_dashboard.ReadPageCount();
        if (n < Card::MaxPages)
            m_dashboard.SetPageCount(n + 1);
    });
}

// The command sets the opposite of the raw bit last seen, whatever the panel's invert says.
void TForm1::OutputPortClick(QWidget* body)
{
    ReportExceptions([this, body] {
        const uint8_t b = m_dashboard.OutputPortByte(body);
        const int k = tagOf(body);
        const bool on = k >= 0 && k < 8 && (b >> k) & 1;
        const QString command = QStringLiteral("at+port") + QString::number(k)
            + (on ? QStringLiteral("=0") : QStringLiteral("=1"));
        FrameBuffer data {};
        const uint8_t n = DeviceExchange(*Serial, *this, command, data);
        if (n != 0)
            m_dashboard.ShowState(data.data(), n);
    });
}
