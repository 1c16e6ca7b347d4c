// Editing the dashboard on the main window: the page buttons, the page and panel dialogs and the
// output switches.
#include "app/tform1.h"
#include "dashboard/card.h"
#include "platform/widgets/message_box.h"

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
