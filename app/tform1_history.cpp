// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's part in the history: the live plots and the CSV export.
#include "app/tform1.h"
#include "charts/tfrexport.h"
#include "charts/tfrliveplot.h"
#include "dashboard/card.h"
#include "dashboard/panel.h"
#include "history/history_recorder.h"
#include "platform/widgets/message_box.h"
#include "platform/widgets/popup_menu.h"
#include "platform/widgets/tag.h"
#include "platform/widgets/tpanel.h"

#include <QGroupBox>
#include <QMenu>

namespace {

LivePlotGauge PlotGauge(const Panel& panel, int k)
{
    TPanelProp p;
    panel.LoadProps(k, p);
    LivePlotGauge g;
    g.body = panel.Objs[size_t(k)]->body->objectName();
    g.title = p.gaugeName;
    if (!p.subname.isEmpty())
        g.title += QStringLiteral(" / ") + p.subname;
    g.unit = p.unit;
    if (p.warnEnabled)
        g.warning = p.warnValue;
    if (p.alarmEnabled)
        g.alarm = p.alarmValue;
    return g;
}

}

void TForm1::PlLivePlotClick()
{
    auto* body = qobject_cast<TPanel*>(PopupComponent(PlEditMenu));
    auto* box = body ? qobject_cast<QGroupBox*>(body->parentWidget()) : nullptr;
    const Panel* panel = m_dashboard.FindPanel(box);
    const int k = body ? tagOf(body) : -1;
    if (!panel || !panel->IsGauge || k < 0 || k >= int(panel->Objs.size()))
        return;
    ReportExceptions([&] {
        LivePlotGauge gauge = PlotGauge(*panel, k);
        const QString caption = gauge.title;
        (new TFrLivePlot(m_history.get(), m_dashboard.SetName, { gauge }, caption, this))->show();
    });
}

void TForm1::GbxLivePlotClick()
{
    auto* box = qobject_cast<QGroupBox*>(PopupComponent(GbxMenu));
    const Panel* panel = m_dashboard.FindPanel(box);
    if (!panel || !panel->IsGauge || panel->Objs.empty())
        return;
    ReportExceptions([&] {
        std::vector<LivePlotGauge> gauges;
        for (int k = 0; k < int(panel->Objs.size()); ++k)
            gauges.push_back(PlotGauge(*panel, k));
        (new TFrLivePlot(m_history.get(), m_dashboard.SetName, gauges, box->title(), this))->show();
    });
}

void TForm1::MnExportCsvClick()
{
    // What is recorded so far is in the file before it is read.
    if (m_history)
        m_history->Flush();
    ReportExceptions([this] {
        TFrExport dialog(
            m_history ? m_history->FileName() : HistoryFileName(), m_dashboard.SetName, this);
        dialog.exec();
    });
}
