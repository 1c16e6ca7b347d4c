// SPDX-License-Identifier: GPL-3.0-or-later
// The short line of values drawn part by part.
#include "overview/summary_delegate.h"

#include "platform/widgets/colors.h"

#include <QApplication>
#include <QPainter>
#include <QVariantMap>

namespace {

const QString kText = QStringLiteral("text");
const QString kLevel = QStringLiteral("level");
constexpr int kPad = 3;

}

QVariantList SummaryDelegate::PartsData(const FrameSummary& summary)
{
    QVariantList parts;
    for (const SummaryPart& part : summary.parts)
        parts << QVariantMap { { kText, part.text }, { kLevel, int(part.level) } };
    return parts;
}

void SummaryDelegate::paint(
    QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const QVariantList parts = index.data(PartsRole).toList();
    if (parts.isEmpty()) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    // The cell's own background and selection, without its text.
    QStyleOptionViewItem cell = option;
    initStyleOption(&cell, index);
    cell.text.clear();
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &cell, painter, widget);

    const bool stale = index.data(StaleRole).toBool();
    const QFontMetrics metrics(cell.font);
    painter->save();
    painter->setClipRect(option.rect);
    painter->setFont(cell.font);
    int x = option.rect.left() + kPad;
    for (int i = 0; i < parts.size() && x < option.rect.right(); ++i) {
        const QVariantMap part = parts.at(i).toMap();
        const QString text = part.value(kText).toString()
            + (i + 1 < parts.size() ? QStringLiteral(";") : QString());
        const auto level = SummaryLevel(part.value(kLevel).toInt());
        const QRect box(x, option.rect.top() + 1, metrics.horizontalAdvance(text) + 2 * kPad,
            option.rect.height() - 2);
        QColor ink = stale ? ToQColor(clDarkGrey) : cell.palette.color(QPalette::Text);
        if (level == SummaryLevel::Alarm) {
            painter->fillRect(box, ToQColor(clRed));
            ink = ToQColor(clWhite);
        } else if (level == SummaryLevel::Warning) {
            painter->fillRect(box, ToQColor(clYellow));
        }
        painter->setPen(ink);
        painter->drawText(box, Qt::AlignCenter, text);
        x = box.right() + kPad;
    }
    painter->restore();
}
