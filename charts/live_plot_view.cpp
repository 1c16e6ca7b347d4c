// SPDX-License-Identifier: GPL-3.0-or-later
// Zoom and pan on the live plot.
#include "charts/live_plot_view.h"

#include <QMouseEvent>
#include <QWheelEvent>

LivePlotView::LivePlotView(QChart* chart, QWidget* parent)
    : QChartView(chart, parent)
{
    setRubberBand(QChartView::RectangleRubberBand);
    setRenderHint(QPainter::Antialiasing, false);
}

void LivePlotView::wheelEvent(QWheelEvent* event)
{
    const double steps = event->angleDelta().y() / 120.0;
    if (steps == 0)
        return;
    chart()->zoom(steps > 0 ? 1.25 : 0.8);
    event->accept();
}

void LivePlotView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::RightButton || event->button() == Qt::MiddleButton) {
        m_panning = true;
        m_last = event->position();
        event->accept();
        return;
    }
    QChartView::mousePressEvent(event);
}

void LivePlotView::mouseMoveEvent(QMouseEvent* event)
{
    if (m_panning) {
        const QPointF d = event->position() - m_last;
        m_last = event->position();
        chart()->scroll(-d.x(), d.y());
        event->accept();
        return;
    }
    QChartView::mouseMoveEvent(event);
}

void LivePlotView::mouseReleaseEvent(QMouseEvent* event)
{
    if (m_panning) {
        m_panning = false;
        event->accept();
        return;
    }
    QChartView::mouseReleaseEvent(event);
}

void LivePlotView::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (OnReset)
        OnReset();
    event->accept();
}
