// A panel with a centred caption, an own or the parent's colour, and two bevels.
#include "platform/widgets/tpanel.h"

#include <QMouseEvent>
#include <QPainter>

TPanel::TPanel(QWidget* parent)
    : QFrame(parent)
{
}

void TPanel::SetCaption(const QString& caption)
{
    if (caption == m_caption)
        return;
    m_caption = caption;
    update();
}

void TPanel::SetColor(TColor color)
{
    if (m_color == color && !m_parentColor)
        return;
    m_color = color;
    m_parentColor = false;
    update();
}

void TPanel::SetParentColor(bool on)
{
    if (m_parentColor == on)
        return;
    m_parentColor = on;
    update();
}

void TPanel::SetFontColor(TColor color)
{
    if (m_fontColor == color)
        return;
    m_fontColor = color;
    update();
}

void TPanel::SetBevels(Bevel outer, Bevel inner)
{
    if (m_outer == outer && m_inner == inner)
        return;
    m_outer = outer;
    m_inner = inner;
    update();
}

void TPanel::SetBorderWidth(int width)
{
    m_borderWidth = qMax(0, width);
    update();
}

static QRect DrawBevel(QPainter& p, QRect r, Bevel bevel, const QPalette& pal)
{
    if (bevel == Bevel::None)
        return r;
    if (bevel != Bevel::Space) {
        const QColor topLeft
            = bevel == Bevel::Raised ? pal.color(QPalette::Light) : pal.color(QPalette::Dark);
        const QColor bottomRight
            = bevel == Bevel::Raised ? pal.color(QPalette::Dark) : pal.color(QPalette::Light);
        p.setPen(topLeft);
        p.drawLine(r.topLeft(), r.topRight());
        p.drawLine(r.topLeft(), r.bottomLeft());
        p.setPen(bottomRight);
        p.drawLine(r.bottomLeft(), r.bottomRight());
        p.drawLine(r.topRight(), r.bottomRight());
    }
    return r.adjusted(1, 1, -1, -1);
}

void TPanel::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    QRect r = rect();
    if (!m_parentColor)
        p.fillRect(r, ToQColor(m_color));
    r = DrawBevel(p, r, m_outer, palette());
    r = r.adjusted(m_borderWidth, m_borderWidth, -m_borderWidth, -m_borderWidth);
    r = DrawBevel(p, r, m_inner, palette());
    if (m_caption.isEmpty())
        return;
    p.setFont(font());
    // A disabled panel shows its caption greyed, as the status panels do while a link is down.
    p.setPen(isEnabled() ? ToQColor(m_fontColor)
                         : palette().color(QPalette::Disabled, QPalette::WindowText));
    p.drawText(r, Qt::AlignCenter, m_caption);
}

void TPanel::mouseReleaseEvent(QMouseEvent* event)
{
    QFrame::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        // Taken here: the event goes no further up, so nothing touches a panel that a handler
        // of the click has deleted.
        event->accept();
        emit Click();
    }
}
