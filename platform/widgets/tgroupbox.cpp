// SPDX-License-Identifier: GPL-3.0-or-later
// A group box whose style drawing is kept as a picture of the box on its background.
#include "platform/widgets/tgroupbox.h"

#include "platform/widgets/kept_picture.h"

#include <QPaintEvent>
#include <QPainter>
#include <QStyleOptionGroupBox>

TGroupBox::TGroupBox(const QString& title, QWidget* parent)
    : QGroupBox(title, parent)
{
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

const QImage& TGroupBox::Picture()
{
    if (UnderEffect(this)) {
        m_look = QImage();
        return m_look;
    }
    const Key key = CurrentKey();
    if (!m_look.isNull() && key == m_key)
        return m_look;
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
    return m_look;
}

void TGroupBox::paintEvent(QPaintEvent* event)
{
    const QImage& look = Picture();
    if (look.isNull()) {
        QGroupBox::paintEvent(event);
        return;
    }
    QPainter p(this);
    DrawPicture(p, event->region(), look);
}

// A hidden page's boxes need no picture until they are shown again.
void TGroupBox::hideEvent(QHideEvent* event)
{
    m_look = QImage();
    QGroupBox::hideEvent(event);
}
