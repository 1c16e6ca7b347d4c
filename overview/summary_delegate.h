// SPDX-License-Identifier: GPL-3.0-or-later
// Draws a board's short line of values in the list, each gauge in the colour its panel takes:
// yellow past the warning level, red with white text past the alarm level, grey while the values
// are no longer current.
#pragma once

#include "layout/frame_summary.h"

#include <QStyledItemDelegate>
#include <QVariantList>

class SummaryDelegate : public QStyledItemDelegate
{
public:
    // The cell's parts (PartsData) and whether they are stale (bool).
    static constexpr int PartsRole = Qt::UserRole + 1;
    static constexpr int StaleRole = Qt::UserRole + 2;

    using QStyledItemDelegate::QStyledItemDelegate;

    static QVariantList PartsData(const FrameSummary& summary);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
        const QModelIndex& index) const override;
};
