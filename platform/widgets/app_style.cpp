// SPDX-License-Identifier: GPL-3.0-or-later
// The application's style: the platform's own, with the menu bar's overflow icon made when first
// drawn.
#include "platform/widgets/app_style.h"

#include <QIconEngine>
#include <QPointer>
#include <QWidget>
#include <functional>

namespace {

// An icon made by make at its first use; until then it is only known not to be null.
class DeferredIconEngine : public QIconEngine
{
public:
    explicit DeferredIconEngine(std::function<QIcon()> make)
        : m_make(std::move(make))
    {
    }

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override
    {
        Icon().paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return Icon().actualSize(size, mode, state);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return Icon().pixmap(size, mode, state);
    }
    QPixmap scaledPixmap(
        const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override
    {
        // QIcon multiplies the size by the scale before it asks its engine; so does the icon
        // asked here, so it is given the size before that.
        return Icon().pixmap(size / scale, scale, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override
    {
        return Icon().availableSizes(mode, state);
    }
    bool isNull() override { return m_made ? m_icon.isNull() : false; }
    QString key() const override { return QStringLiteral("DeferredIconEngine"); }
    QIconEngine* clone() const override { return new DeferredIconEngine(*this); }

private:
    const QIcon& Icon()
    {
        if (!m_made) {
            m_icon = m_make();
            m_made = true;
        }
        return m_icon;
    }

    std::function<QIcon()> m_make;
    QIcon m_icon;
    bool m_made = false;
};

}

AppStyle::AppStyle() = default;

QIcon AppStyle::standardIcon(
    StandardPixmap icon, const QStyleOption* option, const QWidget* widget) const
{
    if (icon != SP_ToolBarHorizontalExtensionButton || option)
        return QProxyStyle::standardIcon(icon, option, widget);
    QPointer<QStyle> base = baseStyle();
    // The widget only tells the direction of its layout; the icon may outlive it.
    QPointer<QWidget> asking = const_cast<QWidget*>(widget);
    return QIcon(new DeferredIconEngine([base, asking, icon]() {
        return base ? base->standardIcon(icon, nullptr, asking.data()) : QIcon();
    }));
}
