// SPDX-License-Identifier: GPL-3.0-or-later
// The live plot's chart view: a rectangle dragged with the left button zooms in, the wheel zooms
// about the middle, a drag with the right or middle button pans, a double click shows the span
// again. The plot learns of a move from its axes.
#pragma once

#include <QChartView>
#include <functional>

class LivePlotView : public QChartView
{
public:
    explicit LivePlotView(QChart* chart, QWidget* parent = nullptr);
    std::function<void()> OnReset;

protected:
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    bool m_panning = false;
    QPointF m_last;
};
