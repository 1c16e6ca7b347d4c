// SPDX-License-Identifier: GPL-3.0-or-later
// The application's style: the platform's own, with the menu bar's overflow icon made when first
// drawn.
#pragma once

#include <QProxyStyle>

// Every QMenuBar asks the style in its constructor for the icon of its overflow button, which
// shows only when the menus do not fit. Qt makes that icon from an image file, and finding a
// file's image format loads every image-format plugin (and libjpeg) to ask each one. This style
// hands out an icon that asks the platform's style for the real one the first time it is drawn
// or measured, so a start-up that never shows the button loads no plugin; everything else is the
// platform's style unchanged.
class AppStyle : public QProxyStyle
{
    Q_OBJECT
public:
    AppStyle();

    QIcon standardIcon(StandardPixmap icon, const QStyleOption* option = nullptr,
        const QWidget* widget = nullptr) const override;
};
