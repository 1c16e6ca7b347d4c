// SPDX-License-Identifier: GPL-3.0-or-later
// A panel with a centred caption, an own or the parent's colour, and two bevels.
#include "platform/widgets/tpanel.h"

#include "platform/widgets/kept_picture.h"
#include "platform/widgets/tgroupbox.h"
#include "platform/widgets/x11_looks.h"

#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <utility>

TPanel::TPanel(QWidget* parent)
    : QFrame(parent)
{
}

TPanel::~TPanel() = default;

void TPanel::SetCaption(const QString& caption)
{
    if (caption == m_caption)
        return;
    m_caption = caption;
    LookChanged();
}

void TPanel::SetColor(TColor color)
{
    if (m_color == color && !m_parentColor)
        return;
    m_color = color;
    m_parentColor = false;
    UpdateOpaque();
    LookChanged();
}

void TPanel::SetParentColor(bool on)
{
    if (m_parentColor == on)
        return;
    m_parentColor = on;
    UpdateOpaque();
    LookChanged();
}

void TPanel::SetKeepsLooks(bool on)
{
    m_keepsLooks = on;
    DropLooks();
    if (m_x11) {
        // What Qt holds beneath may be older than the look shown over it until now.
        m_x11.reset();
        update();
    }
    UpdateOpaque();
}

void TPanel::SetKeepsLooksOnX(bool on)
{
    SetKeepsLooks(on);
    if (on && X11Looks::Available())
        m_x11 = std::make_unique<X11Looks>(this);
}

void TPanel::EffectChanged(QWidget* root)
{
    for (TPanel* panel : root->findChildren<TPanel*>()) {
        if (panel->m_keepsLooks) {
            panel->DropLooks();
            panel->UpdateOpaque();
        }
    }
}

const QImage* TPanel::Beneath() const
{
    auto* box = qobject_cast<TGroupBox*>(parentWidget());
    if (!box || !box->rect().contains(geometry()))
        return nullptr;
    const QImage& picture = box->Picture();
    return picture.isNull() ? nullptr : &picture;
}

// Under an effect the panel's pixels are worked on with what lies beneath it; there Qt must
// paint the parent first, as for any panel with the parent's colour it cannot draw itself.
bool TPanel::LooksCoverAll() const
{
    if (!m_keepsLooks || UnderEffect(this))
        return false;
    if (!m_parentColor)
        return true;
    auto* box = qobject_cast<const TGroupBox*>(parentWidget());
    return box && box->rect().contains(geometry());
}

// A kept look covers all of the panel, so nothing beneath it needs painting first.
void TPanel::UpdateOpaque() { setAttribute(Qt::WA_OpaquePaintEvent, LooksCoverAll()); }

void TPanel::DropLooks()
{
    m_looks.clear();
    if (m_x11)
        m_x11->Forget();
}

TPanel::Changes::Changes(TPanel& panel)
    : m_panel(panel)
{
    ++m_panel.m_changes;
}

TPanel::Changes::~Changes()
{
    if (--m_panel.m_changes == 0 && std::exchange(m_panel.m_changed, false))
        m_panel.LookChanged();
}

// A kept look is switched on the X server where it can be; the panel is painted only where not.
void TPanel::LookChanged()
{
    if (m_changes > 0) {
        m_changed = true;
        return;
    }
    // A hidden panel is not given its size until it is shown, so it keeps no look before.
    if (m_x11 && m_keepsLooks && isVisible()) {
        if (const QImage* look = CurrentLook(false); look && m_x11->Show(*look))
            return;
    }
    update();
}

void TPanel::SetFontColor(TColor color)
{
    if (m_fontColor == color)
        return;
    m_fontColor = color;
    LookChanged();
}

void TPanel::SetBevels(Bevel outer, Bevel inner)
{
    if (m_outer == outer && m_inner == inner)
        return;
    m_outer = outer;
    m_inner = inner;
    LookChanged();
}

void TPanel::SetBorderWidth(int width)
{
    m_borderWidth = qMax(0, width);
    LookChanged();
}

void TPanel::changeEvent(QEvent* event)
{
    // What a kept look was drawn with; the parent's picture carries a key of its own.
    switch (event->type()) {
    case QEvent::FontChange:
    case QEvent::PaletteChange:
    case QEvent::EnabledChange:
    case QEvent::StyleChange:
        DropLooks();
        break;
    case QEvent::ParentChange:
        DropLooks();
        UpdateOpaque();
        break;
    default:
        break;
    }
    QFrame::changeEvent(event);
}

void TPanel::resizeEvent(QResizeEvent* event)
{
    DropLooks();
    UpdateOpaque();
    QFrame::resizeEvent(event);
}

// Elsewhere on the parent, another part of its picture lies beneath.
void TPanel::moveEvent(QMoveEvent* event)
{
    if (m_parentColor) {
        DropLooks();
        UpdateOpaque();
    }
    QFrame::moveEvent(event);
}

// A hidden page's panels need no looks until they are shown again.
void TPanel::hideEvent(QHideEvent* event)
{
    DropLooks();
    QFrame::hideEvent(event);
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

void TPanel::PaintFace(QPainter& p) const
{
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
    // Laid out once, not at every paint: a lamp's caption stays while its colour changes.
    m_captionText.Draw(p, r, m_caption);
}

const QImage* TPanel::CurrentLook(bool parentChecked)
{
    if (!LooksCoverAll())
        return nullptr;
    const QImage* beneath = nullptr;
    qint64 beneathKey = 0;
    if (m_parentColor && parentChecked) {
        beneath = Beneath();
        if (!beneath)
            return nullptr;
        beneathKey = beneath->cacheKey();
    } else if (m_parentColor) {
        beneathKey = static_cast<const TGroupBox*>(parentWidget())->PictureKey();
    }
    for (size_t i = 0; i < m_looks.size(); ++i) {
        const Look& look = m_looks[i];
        if (look.parentColor == m_parentColor && look.beneath == beneathKey
            && (m_parentColor || look.color == m_color) && look.fontColor == m_fontColor
            && look.caption == m_caption && look.outer == m_outer && look.inner == m_inner
            && look.borderWidth == m_borderWidth) {
            std::rotate(m_looks.begin(), m_looks.begin() + qsizetype(i),
                m_looks.begin() + qsizetype(i) + 1);
            return &m_looks.front().image;
        }
    }
    if (m_parentColor && !parentChecked)
        return CurrentLook(true);
    const qreal ratio = devicePixelRatioF();
    QImage image;
    if (beneath) {
        // The parent's pixels where the panel lies, as Qt would have painted them beneath it.
        image = beneath->copy(QRect(pos() * ratio, size() * ratio));
    } else {
        image = QImage(size() * ratio, QImage::Format_RGB32);
    }
    image.setDevicePixelRatio(ratio);
    {
        QPainter p(&image);
        PaintFace(p);
    }
    if (m_looks.size() >= 2)
        m_looks.pop_back();
    m_looks.insert(m_looks.begin(),
        { m_parentColor, beneathKey, m_color, m_fontColor, m_caption, m_outer, m_inner,
            m_borderWidth, std::move(image) });
    return &m_looks.front().image;
}

void TPanel::paintEvent(QPaintEvent* event)
{
    QPainter p(this);
    if (const QImage* look = m_keepsLooks ? CurrentLook() : nullptr) {
        DrawPicture(p, event->region(), *look);
        // What Qt paints here lies beneath the look shown over the panel on X.
        if (m_x11)
            m_x11->Show(*look);
        return;
    }
    if (m_x11)
        m_x11->Hide();
    PaintFace(p);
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
