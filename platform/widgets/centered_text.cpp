// SPDX-License-Identifier: GPL-3.0-or-later
// A centred one-line text laid out once and placed as QPainter::drawText places it.
#include "platform/widgets/centered_text.h"

#include <QGuiApplication>
#include <QPaintDevice>
#include <QPainter>
#include <QTextLine>
#include <cmath>

namespace {

// Characters drawText gives a meaning of its own (line breaks, tabs, length variants), and
// right-to-left writing, whose runs it orders differently from a kept layout: a text with any of
// them is left to drawText.
bool PlainLine(const QString& text)
{
    for (const char32_t u : text.toUcs4()) {
        if (u == u'\n' || u == u'\r' || u == u'\t' || u == 0x9c || u == QChar::LineSeparator
            || u == QChar::ParagraphSeparator)
            return false;
        switch (QChar::direction(u)) {
        case QChar::DirR:
        case QChar::DirAL:
        case QChar::DirAN:
        case QChar::DirRLE:
        case QChar::DirRLO:
        case QChar::DirLRE:
        case QChar::DirLRO:
        case QChar::DirPDF:
        case QChar::DirRLI:
        case QChar::DirLRI:
        case QChar::DirFSI:
        case QChar::DirPDI:
            return false;
        default:
            break;
        }
    }
    return true;
}

Qt::LayoutDirection Direction(const QPainter& p)
{
    return p.layoutDirection() == Qt::LayoutDirectionAuto ? QGuiApplication::layoutDirection()
                                                          : p.layoutDirection();
}

}

bool CenteredText::Prepare(QPainter& p, const QString& text)
{
    const QFont& font = p.font();
    const QPaintDevice* device = p.device();
    const int dpiX = device ? device->logicalDpiX() : 0;
    const int dpiY = device ? device->logicalDpiY() : 0;
    const Qt::LayoutDirection direction = Direction(p);
    if (m_prepared && text == m_text && font == m_font && dpiX == m_dpiX && dpiY == m_dpiY
        && direction == m_direction)
        return m_layout != nullptr;
    m_prepared = true;
    m_text = text;
    m_font = font;
    m_dpiX = dpiX;
    m_dpiY = dpiY;
    m_direction = direction;
    m_layout.reset();
    if (!PlainLine(text) || font.underline() || font.overline() || font.strikeOut())
        return false;

    // Laid out as drawText lays out an unwrapped text: with the painter's font (already made
    // for its device), left aligned, and one line as wide as it needs.
    auto layout = std::make_unique<QTextLayout>(text, font);
    QTextOption option = layout->textOption();
    option.setTextDirection(direction);
    option.setAlignment(Qt::AlignLeft);
    layout->setTextOption(option);
    layout->setCacheEnabled(true);
    layout->beginLayout();
    QTextLine line = layout->createLine();
    if (line.isValid()) {
        line.setLineWidth(0x01000000);
        line.setPosition(QPointF(0, 0));
    }
    const bool oneLine = line.isValid() && !layout->createLine().isValid();
    layout->endLayout();
    if (!oneLine)
        return false;
    m_layout = std::move(layout);
    return true;
}

void CenteredText::Draw(QPainter& p, const QRectF& r, const QString& text)
{
    if (!Prepare(p, text)) {
        p.drawText(r, Qt::AlignCenter, text);
        return;
    }
    const QTextLine line = m_layout->lineAt(0);
    // The line's own height, not QTextLine::height(), which is rounded up.
    const qreal height = line.ascent() + line.descent();
    const qreal width = line.naturalTextWidth();
    const qreal top = (r.height() - height) / 2;
    // A text larger than the rectangle is cut at its edges.
    const bool clip
        = !r.contains(QRectF(r.x() + (r.width() - width) / 2, r.y() + top, width, height));
    if (clip) {
        p.save();
        p.setClipRect(r, Qt::IntersectClip);
    }
    line.draw(&p, QPointF(r.x() + (r.width() - line.horizontalAdvance()) / 2, r.y() + top));
    if (clip)
        p.restore();
}
