// A group box whose style drawing is kept as a picture of the box on its background.
#include "platform/widgets/tgroupbox.h"

#include <QPaintEvent>
#include <QPainter>
#include <QStyleOptionGroupBox>
#include <algorithm>

TGroupBox::TGroupBox(const QString& title, QWidget* parent)
    : QGroupBox(title, parent)
{
}

// An effect (the greyed look of a board that does not answer) works on what the box draws
// over a clear background, which the kept picture, background and all, is not.
static bool UnderEffect(const QWidget* w)
{
    for (; w; w = w->parentWidget()) {
        if (w->graphicsEffect())
            return true;
    }
    return false;
}

// The brush of the nearest widget that fills its own background: what the box's style drawing
// lies on. The picture holds it too, so it is the same on screen as the box drawn afresh.
QBrush TGroupBox::Beneath() const
{
    for (const QWidget* w = parentWidget(); w; w = w->parentWidget()) {
        if (w->autoFillBackground() || w->isWindow())
            return w->palette().brush(w->backgroundRole());
    }
    return palette().brush(backgroundRole());
}

TGroupBox::Key TGroupBox::CurrentKey() const
{
    QStyleOptionGroupBox option;
    initStyleOption(&option);
    return { size(), devicePixelRatioF(), option.text, option.state, palette().cacheKey(), font(),
        Beneath(), style() };
}

void TGroupBox::paintEvent(QPaintEvent* event)
{
    if (UnderEffect(this)) {
        m_look = QImage();
        QGroupBox::paintEvent(event);
        return;
    }
    const Key key = CurrentKey();
    if (m_look.isNull() || !(key == m_key)) {
        m_key = key;
        m_look = QImage(size() * key.ratio, QImage::Format_RGB32);
        m_look.setDevicePixelRatio(key.ratio);
        QPainter p(&m_look);
        p.fillRect(rect(), key.beneath);
        // As QGroupBox paints itself, with the painter a widget would give it.
        p.setFont(font());
        p.setPen(palette().color(foregroundRole()));
        p.setBrush(palette().brush(backgroundRole()));
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        QStyleOptionGroupBox option;
        initStyleOption(&option);
        style()->drawComplexControl(QStyle::CC_GroupBox, &option, &p, this);
    }
    // Rect by rect, and in bands: Qt hands a copy of more than about a hundred rows to its
    // thread pool, and waking the pool costs far more than copying the few panels a poll
    // changes.
    constexpr int band = 64;
    QPainter p(this);
    for (const QRect& dirty : event->region()) {
        for (int top = dirty.top(); top <= dirty.bottom(); top += band) {
            const QRect r(
                dirty.left(), top, dirty.width(), std::min(band, dirty.bottom() + 1 - top));
            p.drawImage(r, m_look, QRectF(r.topLeft() * key.ratio, r.size() * key.ratio));
        }
    }
}

// A hidden page's boxes need no picture until they are shown again.
void TGroupBox::hideEvent(QHideEvent* event)
{
    m_look = QImage();
    QGroupBox::hideEvent(event);
}
