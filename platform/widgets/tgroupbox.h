// SPDX-License-Identifier: GPL-3.0-or-later
// A group box that draws its frame and caption through the style once per look and then only
// copies them, for boxes whose panels change while the box itself stays as it is.
#pragma once

#include <QBrush>
#include <QFont>
#include <QGroupBox>
#include <QImage>
#include <QStyle>

class TGroupBox : public QGroupBox
{
    Q_OBJECT
public:
    explicit TGroupBox(const QString& title, QWidget* parent = nullptr);

    // The box as it is drawn now, on what lies beneath it, for a child that paints the box's
    // pixels under itself so that the box need not be painted there; null under an effect, where
    // the box is drawn afresh on a clear background. Its cacheKey() changes with the drawing.
    const QImage& Picture();
    // The cache key of the picture drawn last, as it was drawn: whether it still holds is what
    // Picture() finds out, at a cost.
    qint64 PictureKey() const { return m_look.cacheKey(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    // What the style was given and what lies beneath the box; any change draws it again.
    struct Key
    {
        QSize size;
        qreal ratio = 0;
        QString title;
        QStyle::State state;
        qint64 palette = 0;
        QFont font;
        QBrush beneath;
        const QStyle* style = nullptr;

        bool operator==(const Key&) const = default;
    };

    Key CurrentKey() const;
    QBrush Beneath() const;

    Key m_key;
    QImage m_look;
};
