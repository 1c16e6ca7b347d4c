// SPDX-License-Identifier: GPL-3.0-or-later
// Where the main window stood and how large it was when it last closed.
#include "app/window_place.h"

#include "platform/ini_file.h"

#include <QString>
#include <algorithm>

namespace {

const QString kSection = QStringLiteral("Window");
const QString kLeft = QStringLiteral("left");
const QString kTop = QStringLiteral("top");
const QString kWidth = QStringLiteral("width");
const QString kHeight = QStringLiteral("height");
const QString kMaximized = QStringLiteral("maximized");

// A value that is no integer is told from a stored one by reading it with two defaults.
std::optional<int> ReadNumber(const IniFile& ini, const QString& key)
{
    const int a = ini.ReadInteger(kSection, key, 0);
    const int b = ini.ReadInteger(kSection, key, 1);
    if (a != b)
        return std::nullopt;
    return a;
}

// No larger than the screen, unless that is below the minimum.
QSize HeldTo(const QSize& wanted, const QSize& minimum, const QRect& screen)
{
    return wanted.boundedTo(screen.size()).expandedTo(minimum);
}

}

std::optional<WindowPlace> ReadWindowPlace(const IniFile& ini)
{
    const std::optional<int> left = ReadNumber(ini, kLeft);
    const std::optional<int> top = ReadNumber(ini, kTop);
    const std::optional<int> width = ReadNumber(ini, kWidth);
    const std::optional<int> height = ReadNumber(ini, kHeight);
    if (!left || !top || !width || !height || *width <= 0 || *height <= 0)
        return std::nullopt;
    return WindowPlace { QRect(*left, *top, *width, *height),
        ini.ReadBool(kSection, kMaximized, false) };
}

void WriteWindowPlace(IniFile& ini, const WindowPlace& place)
{
    // Key by key, so that lines whose value stays are left as the user last wrote them.
    const auto write = [&ini](const QString& key, int value) {
        if (ReadNumber(ini, key) != value)
            ini.WriteInteger(kSection, key, value);
    };
    write(kLeft, place.geometry.left());
    write(kTop, place.geometry.top());
    write(kWidth, place.geometry.width());
    write(kHeight, place.geometry.height());
    // Missing, or no number: read as the opposite, so written.
    if (ini.ReadBool(kSection, kMaximized, !place.maximized) != place.maximized)
        ini.WriteBool(kSection, kMaximized, place.maximized);
}

QRect FitWindowPlace(const std::optional<QRect>& stored, const QSize& minimum,
    const QList<QRect>& screens, const QRect& primary)
{
    const QSize wanted = stored ? stored->size().expandedTo(minimum) : minimum;
    if (stored) {
        const QPoint topMiddle(stored->left() + wanted.width() / 2, stored->top());
        for (const QRect& screen : screens) {
            if (!screen.contains(topMiddle))
                continue;
            const QSize size = HeldTo(wanted, minimum, screen);
            const int left = std::max(
                screen.left(), std::min(stored->left(), screen.right() + 1 - size.width()));
            const int top = std::max(
                screen.top(), std::min(stored->top(), screen.bottom() + 1 - size.height()));
            return QRect(QPoint(left, top), size);
        }
    }
    if (primary.isEmpty())
        return QRect(QPoint(0, 0), wanted);
    const QSize size = HeldTo(wanted, minimum, primary);
    // Rounded toward the top left, as the window has always been centred.
    return QRect(primary.topLeft()
            + QPoint((primary.width() - size.width()) / 2, (primary.height() - size.height()) / 2),
        size);
}
