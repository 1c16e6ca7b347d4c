// SPDX-License-Identifier: GPL-3.0-or-later
// Fonts and text colours of the windows' own controls, in the sizes and roles the layouts give.
#include "platform/widgets/text_style.h"

#include <QLabel>
#include <QPalette>
#include <QWidget>

QFont ArialPoints(int points)
{
    QFont font(QStringLiteral("Arial"));
    font.setPointSize(points);
    return font;
}

QFont ArialPoints(int points, bool bold)
{
    QFont font = ArialPoints(points);
    font.setBold(bold);
    return font;
}

QFont ArialPixels(int pixels, bool bold)
{
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(pixels);
    font.setBold(bold);
    return font;
}

void SetLabelColor(QLabel* label, TColor color)
{
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, ToQColor(color));
    label->setPalette(pal);
}

void SetTextColor(QWidget* widget, TColor color)
{
    QPalette pal = widget->palette();
    pal.setColor(QPalette::WindowText, ToQColor(color));
    pal.setColor(QPalette::Text, ToQColor(color));
    pal.setColor(QPalette::ButtonText, ToQColor(color));
    widget->setPalette(pal);
}
