// SPDX-License-Identifier: GPL-3.0-or-later
// The chart window as the tests see it.
#include "tests/support/chart_fixture.h"

#include "charts/tfrchart.h"

#include <QLabel>
#include <QPixmap>

ChartWindowWatch::ChartWindowWatch(TFrChart& window)
{
    m_timer.setInterval(10);
    QObject::connect(&m_timer, &QTimer::timeout, [this, &window] {
        if (!window.isVisible())
            return;
        ++shown;
        title = window.windowTitle();
        imageVisible = window.ImgChart->isVisible();
        imageSize = window.ImgChart->pixmap().size();
        label = window.LbChart->isVisible() ? window.LbChart->text() : QString();
        thinned = window.LbThinned->isVisible() ? window.LbThinned->text() : QString();
        window.reject();
    });
    m_timer.start();
}
