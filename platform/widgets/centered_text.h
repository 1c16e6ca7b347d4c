// SPDX-License-Identifier: GPL-3.0-or-later
// A one-line text drawn centred in a rectangle, laid out once: what QPainter::drawText(rect,
// Qt::AlignCenter, text) draws, to the pixel, without shaping the text again at every paint.
#pragma once

#include <QFont>
#include <QString>
#include <QTextLayout>
#include <memory>

class QPainter;
class QRectF;

class CenteredText
{
public:
    // Draws text with the painter's font and pen; another text or font is laid out anew.
    void Draw(QPainter& p, const QRectF& r, const QString& text);

private:
    bool Prepare(QPainter& p, const QString& text);

    QString m_text;
    QFont m_font;
    int m_dpiX = 0;
    int m_dpiY = 0;
    Qt::LayoutDirection m_direction = Qt::LeftToRight;
    // Null while the text is one QPainter::drawText lays out in ways of its own (several lines,
    // length variants, decorations): then that is what draws it.
    std::unique_ptr<QTextLayout> m_layout;
    bool m_prepared = false;
};
