// SPDX-License-Identifier: GPL-3.0-or-later
// Kept pictures of a widget's drawing: when they hold, and copying them.
#include "platform/widgets/kept_picture.h"

#include <QImage>
#include <QPainter>
#include <QRegion>
#include <QWidget>
#include <algorithm>

bool UnderEffect(const QWidget* w)
{
    for (; w; w = w->parentWidget()) {
        if (w->graphicsEffect())
            return true;
    }
    return false;
}

void DrawPicture(QPainter& p, const QRegion& region, const QImage& picture)
{
    const qreal ratio = picture.devicePixelRatio();
    // Rect by rect, and in bands: Qt hands a copy of more than about a hundred rows to its
    // thread pool, and waking the pool costs far more than copying the few panels a poll
    // changes.
    constexpr int band = 64;
    for (const QRect& dirty : region) {
        for (int top = dirty.top(); top <= dirty.bottom(); top += band) {
            const QRect r(
                dirty.left(), top, dirty.width(), std::min(band, dirty.bottom() + 1 - top));
            p.drawImage(r, picture, QRectF(r.topLeft() * ratio, r.size() * ratio));
        }
    }
}
